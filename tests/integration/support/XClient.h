#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

// A second X client on a test display: the attacker of the lock tests. It tries the grabs,
// maps windows of its own, reads the screen back and looks windows up by name.
class XClient
{
public:
    explicit XClient(const QString &display);
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool ok() const { return c && !xcb_connection_has_error(c); }

    // Whether this client could take the keyboard (or the pointer) now; lets go at once.
    bool canGrabKeyboard();
    bool canGrabPointer();
    // Takes the keyboard for `window` and keeps it (as an open menu does) until released.
    bool holdKeyboard(xcb_window_t window);
    void releaseKeyboard();

    // Maps a window filled with `rgb`; override-redirect ones bypass the window manager.
    xcb_window_t map(uint32_t rgb, const QRect &frame, bool overrideRedirect, uint32_t eventMask = 0);
    void raise(xcb_window_t window);
    void focus(xcb_window_t window);
    // Pixels of the whole root window with exactly this colour.
    int pixelsOf(uint32_t rgb);
    // What the screen shows in `area` (all of it when empty); a null image when it cannot be read.
    QImage grab(const QRect &area = {});
    // Viewable windows anywhere in the tree whose WM_NAME is `name`.
    QList<xcb_window_t> viewableNamed(const QByteArray &name);
    // Whether the topmost child of the root is named `name`.
    bool topmostIs(const QByteArray &name);
    qint64 pidOf(xcb_window_t window);
    bool exists(xcb_window_t window);
    // Waits for the server to have handled everything sent so far.
    void sync();
    // Key presses delivered to this client since the last call.
    int keyPresses();
    // Whether a window manager runs on the display.
    bool windowManagerRuns();

    // A passive watch of another client's lock, from the events this client is sent and
    // without any grab of its own (a grab attempt would compete with the lock for the grabs):
    // focuses `focusWindow` (mapped with XCB_EVENT_MASK_FOCUS_CHANGE) and listens to the root.
    void watchPassively(xcb_window_t focusWindow);
    // Nanoseconds on `clock` at which a window named `name` was mapped on the root and at which
    // the keyboard was taken from the focused window by a grab (-1: not within `timeoutMs`).
    struct LockSighting
    {
        qint64 coveredNs = -1;
        qint64 keyboardGrabbedNs = -1;
    };
    LockSighting waitForLock(const QByteArray &name, const QElapsedTimer &clock, int timeoutMs);

    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    uint16_t width = 0;
    uint16_t height = 0;

private:
    QByteArray nameOf(xcb_window_t window);
    void collect(xcb_window_t parent, const QByteArray &name, QList<xcb_window_t> &out);
    xcb_atom_t atom(const char *name);
    int keyPresses_ = 0;
};

// openbox on a test display, stopped when the object goes.
class WindowManager
{
public:
    ~WindowManager();
    bool start(const QString &display);

private:
    QProcess process_;
};
