#pragma once

#include "Lock/LockCover.h"
#include "Platform/Linux/LockGuard/LockGuardLink.h"

#include <memory>

// The lock cover on Wayland compositors that offer the session lock protocol
// (ext_session_lock_manager_v1: sway, labwc and others). The compositor itself blanks every
// output, gives input only to our lock surfaces and keeps the session locked if this program
// dies; each content view becomes the lock surface of its screen's output. The lock guard
// (quillmoth-lock-guard --supervise) runs beside the lock: if this program dies or hangs, it
// starts it again in resume-locked mode, which takes the abandoned lock over, and hands it the
// count of wrong passwords.
//
// Built only where Qt's private Wayland client API is available (Qt 6.5 and later); the program
// then depends on that exact Qt version.
class SessionLockCover : public LockCoverPlatform
{
    Q_OBJECT
public:
    // `guardSocket` is the socket of the guard that restarted this program while locked; -1
    // starts a new guard at the first cover().
    explicit SessionLockCover(int guardSocket = -1, QString guardPath = LockGuardLink::defaultGuardPath(),
                              QObject *parent = nullptr);
    ~SessionLockCover() override;

    // Whether Qt runs on Wayland and the compositor offers the session lock. Cheap: reads the
    // globals Qt has already seen.
    static bool supported();

    // Asks the compositor not to go idle while the lock shows (a keep-awake session runs under
    // the lock): an idle inhibitor on every lock surface.
    void setIdleInhibited(bool inhibited);

    // The link to the guard, which also keeps the lock's count of wrong passwords.
    LockGuardLink &guardLink();

    bool available() const override;
    bool cover() override;
    void uncover() override;
    bool holdsInput() const override;
    QList<LockDisplay> displays() const override;
    std::optional<int> mainDisplay() const override;
    QPoint pointer() const override;
    void place(LockContentView &view, const LockDisplay &display, bool isKey) override;
    void reassert(LockContentView *keyView) override;

    class Private;

private:
    std::unique_ptr<Private> d_;
};
