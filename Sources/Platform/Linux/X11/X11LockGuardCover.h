#pragma once

#include "Lock/LockCover.h"
#include "Platform/Linux/LockGuard/LockGuardLink.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

struct xcb_connection_t;
class QTimer;
class QWindow;

// The lock cover on X11, held by the quillmoth-lock-guard helper process: the guard owns the
// cover window and the keyboard and pointer grabs, so the screen stays covered and grabbed even
// if this program dies (the guard then starts it again with --resume-locked). The content views
// become children of the guard's cover window; the guard copies input to the key view.
//
// Without an X11 display (a Wayland session, the offscreen platform) nothing can be covered and
// available() is false.
class X11LockGuardCover : public LockCoverPlatform
{
    Q_OBJECT
public:
    // `guardSocket` is the socket of a guard that is already up (the program was restarted by it
    // in resume-locked mode); -1 starts a new guard at the first cover().
    explicit X11LockGuardCover(QString guardPath = LockGuardLink::defaultGuardPath(), QString programPath = {},
                               int guardSocket = -1, QObject *parent = nullptr);
    ~X11LockGuardCover() override;

    // Makes the lock views reachable by assistive technology (they sit in a window that is not
    // Qt's). Call before the application object exists.
    static void installAccessibility();

    // Whether Qt runs on X11 here, which the cover needs.
    static bool platformCanCover();

    // How long a new guard may take to get the keyboard and the pointer before the lock is
    // refused (another client, such as an open menu, may hold one of them).
    static constexpr int grabTimeoutMs = 1000;

    bool available() const override;
    bool cover() override;
    void uncover() override;
    bool holdsInput() const override { return held_; }
    QList<LockDisplay> displays() const override;
    std::optional<int> mainDisplay() const override;
    QPoint pointer() const override;
    void place(LockContentView &view, const LockDisplay &display, bool isKey) override;
    void reassert(LockContentView *keyView) override;

    // The link to the guard, which also keeps the lock's count of wrong passwords.
    LockGuardLink &guardLink() { return link_; }

private:
    bool startGuard();
    void guardSaid(const QByteArray &line);
    void guardGone();
    void setCoverWindow(quint32 id);
    void dropRetiredCovers();
    void focusKeyView();
    void giveUp(const QString &why);
    void holdUntilGuardIsBack();
    void takeStopgapGrabs();
    void releaseStopgap();

    QString guardPath_;
    QString programPath_;
    LockGuardLink link_;
    bool covering_ = false;
    // The guard's cover as a foreign window, and earlier ones still holding views.
    QWindow *coverWindow_ = nullptr;
    QList<QPointer<QWindow>> retired_;
    // The view that must have the keyboard focus: the guard sends the typed keys to it, and Qt
    // hands them to whichever of our windows it thinks has the focus.
    QPointer<QWindow> keyWindow_;
    int focusRetries_ = 0;
    bool guardWorked_ = false;
    // The guard holds the keyboard and the pointer; content is placed only then.
    bool held_ = false;
    // A lock asked for by cover() waits for the first grab; it is refused if that never comes.
    bool awaitingGrab_ = false;
    QTimer *grabDeadline_ = nullptr;
    QList<QMetaObject::Connection> screenWatch_;
    // While a guard that died is being replaced: an X connection of ours with a black window
    // over the screen and the keyboard and pointer grabbed, until the new guard's cover is up.
    xcb_connection_t *stopgap_ = nullptr;
};
