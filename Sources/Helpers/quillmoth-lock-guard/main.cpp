// quillmoth-lock-guard: holds the screen while it is locked.
//
// The program starts this guard when it locks. The guard maps one override-redirect window over
// the whole root window (resized when RandR changes the screen), grabs the keyboard and the
// pointer for the whole lock, raises the cover again whenever another window maps, moves or
// obscures it, puts it back over the whole root when someone moves or resizes it, and copies
// every key, button and motion event to the program's lock window so that Qt's own keyboard
// handling works in the password field. It lets go only when the program says "unlock". If the
// program dies or stops answering while locked, the guard keeps covering and grabbing and starts
// the program again with --resume-locked, backing off but never giving up, and hands the new copy
// the lock's count of wrong passwords and the time since the last one, so that a restart never
// shortens the growing delay between tries. It ignores SIGTERM,
// SIGINT and SIGHUP. If the guard itself dies, the X server releases its grabs and windows: keep
// this file small enough to trust.
//
// With --supervise (a Wayland compositor with the session lock protocol, which covers the outputs
// and keeps the session locked by itself when the program dies) the guard makes no X connection
// and only does the second half: restart the program locked and hand it the count. It holds a
// connection to the compositor only to notice it going away: then there is no session left to
// restart the program into, and the guard exits (as it does when it cannot reach the compositor).
//
// Usage: quillmoth-lock-guard --program <path> [--backdrop RRGGBB] [--supervise], with the
// program's socket on descriptor 3 (see Platform/Linux/LockGuard/LockGuardProtocol.h).

#include "Platform/Linux/LockGuard/LockGuardProtocol.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <wayland-client-core.h>

namespace {

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A program that has not said anything this long after being started is treated as hung.
constexpr double startGraceSeconds = 15.0;
// The cover is raised and the grabs checked this often even when nothing happens.
constexpr double reassertSeconds = 1.0;
// While the grabs are not held yet (another client holds one, the cover is not viewable yet),
// they are tried again this often. Short, because the client holding them may be the program
// covering for a guard that died, which lets go as soon as this guard's cover is up.
constexpr double grabRetrySeconds = 0.005;

// Seconds to wait before restart number `n` (0-based) of a program that keeps dying.
double restartDelay(int n)
{
    if (n <= 0)
        return 0;
    return std::min(0.5 * std::pow(2.0, n - 1), 30.0);
}

// Closes every descriptor above `keep`, so nothing the program held open leaks into the guard
// (in particular its single-instance lock).
void closeDescriptorsAbove(int keep)
{
    if (DIR *dir = opendir("/proc/self/fd")) {
        std::vector<int> fds;
        while (dirent *entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > keep && fd != dirfd(dir))
                fds.push_back(fd);
        }
        closedir(dir);
        for (int fd : fds)
            close(fd);
        return;
    }
    for (int fd = keep + 1; fd < 1024; ++fd)
        close(fd);
}

class Guard
{
public:
    Guard(std::string program, uint32_t backdrop) : program_(std::move(program)), backdrop_(backdrop) {}

    int supervise(int socket)
    {
        wayland_ = wl_display_connect(nullptr);
        if (!wayland_) {
            // No compositor (it went away as the program started this guard): no session to
            // restart the program into.
            std::fprintf(stderr, "quillmoth-lock-guard: cannot connect to the Wayland compositor\n");
            return 1;
        }
        fcntl(wl_display_get_fd(wayland_), F_SETFD, FD_CLOEXEC);
        attach(socket, peerPid(socket));
        loop();
        return 0;
    }

    int run(int socket)
    {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            std::fprintf(stderr, "quillmoth-lock-guard: cannot connect to the X display\n");
            return 1;
        }
        // A program the guard restarts must not inherit the guard's connection.
        fcntl(xcb_get_file_descriptor(c_), F_SETFD, FD_CLOEXEC);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen_->root;
        width_ = screen_->width_in_pixels;
        height_ = screen_->height_in_pixels;

        // Every other top-level window's map and configure, to raise the cover above it.
        const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootMask);
        watchRandr();
        makeCover();

        attach(socket, peerPid(socket));
        loop();
        return 0;
    }

private:
    void watchRandr()
    {
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c_, &xcb_randr_id);
        if (!ext || !ext->present)
            return;
        free(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
        randrBase_ = ext->first_event;
        hasRandr_ = true;
        xcb_randr_select_input(c_, root_,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }

    void makeCover()
    {
        cover_ = xcb_generate_id(c_);
        const uint32_t values[] = {
            backdrop_,
            1, // override-redirect: the window manager never moves, frames or hides it
            XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        };
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover_, root_, 0, 0, width_, height_, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const char name[] = "Quillmoth lock guard";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, cover_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1,
                            name);
        const char cls[] = "quillmoth-lock-guard\0Quillmoth";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, cover_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
        xcb_map_window(c_, cover_);
        raise();
        keyboardHeld_ = pointerHeld_ = false;
        tryGrabs();
        xcb_flush(c_);
    }

    void raise()
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, cover_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }

    // Takes (or confirms) both grabs. Grabbing again what this client already holds succeeds.
    void tryGrabs()
    {
        const auto kc = xcb_grab_keyboard(c_, 0, cover_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        const auto pc = xcb_grab_pointer(
            c_, 0, cover_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
        xcb_grab_keyboard_reply_t *k = xcb_grab_keyboard_reply(c_, kc, nullptr);
        xcb_grab_pointer_reply_t *p = xcb_grab_pointer_reply(c_, pc, nullptr);
        keyboardHeld_ = k && k->status == XCB_GRAB_STATUS_SUCCESS;
        pointerHeld_ = p && p->status == XCB_GRAB_STATUS_SUCCESS;
        free(k);
        free(p);
        if (grabbed() && !announcedGrab_) {
            announcedGrab_ = true;
            say("grabbed");
        }
    }

    // Without a cover (supervising only) there is nothing to grab.
    bool grabbed() const { return !c_ || (keyboardHeld_ && pointerHeld_); }

    void resizeCover(uint16_t width, uint16_t height)
    {
        if (width == width_ && height == height_)
            return;
        width_ = width;
        height_ = height;
        const uint32_t geometry[] = {0, 0, width, height};
        xcb_configure_window(
            c_, cover_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            geometry);
        raise();
    }

    void refitCover()
    {
        const uint32_t geometry[] = {0, 0, width_, height_, 0};
        xcb_configure_window(c_, cover_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH,
                             geometry);
        raise();
    }

    void rootSizeChanged()
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr);
        if (g)
            resizeCover(g->width, g->height);
        free(g);
    }

    // Copies an input event to the program's key window, as if the server had sent it there.
    void forward(const xcb_generic_event_t *event)
    {
        if (!keyWindow_)
            return;
        // Key, button and motion events share one layout.
        xcb_key_press_event_t copy;
        std::memcpy(&copy, event, sizeof copy);
        copy.response_type &= 0x7f;
        copy.event = keyWindow_;
        copy.child = XCB_NONE;
        copy.event_x = int16_t(copy.root_x - keyX_);
        copy.event_y = int16_t(copy.root_y - keyY_);
        copy.same_screen = 1;
        xcb_send_event(c_, 0, keyWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&copy));
    }

    void handle(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case 0: // an X error (a key window that went away): never fatal
            break;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
            forward(event);
            break;
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<xcb_map_notify_event_t *>(event)->window != cover_)
                raise();
            break;
        case XCB_CONFIGURE_NOTIFY: {
            auto *e = reinterpret_cast<xcb_configure_notify_event_t *>(event);
            if (e->window == root_)
                resizeCover(e->width, e->height);
            else if (e->window != cover_)
                raise();
            else if (e->x != 0 || e->y != 0 || e->width != width_ || e->height != height_ || e->border_width != 0)
                refitCover(); // someone moved or resized the cover: put it back over the whole root
            break;
        }
        case XCB_CIRCULATE_NOTIFY:
            raise();
            break;
        case XCB_VISIBILITY_NOTIFY:
            if (reinterpret_cast<xcb_visibility_notify_event_t *>(event)->state != XCB_VISIBILITY_UNOBSCURED)
                raise();
            break;
        case XCB_UNMAP_NOTIFY:
            // Someone unmapped the cover: map it again and take the grabs back at once.
            if (reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window == cover_) {
                xcb_map_window(c_, cover_);
                raise();
                tryGrabs();
            }
            break;
        case XCB_DESTROY_NOTIFY:
            // Someone destroyed the cover: put up a new one and tell the program where it is.
            if (reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == cover_) {
                keyWindow_ = XCB_NONE;
                makeCover();
                announceCover();
            }
            break;
        default:
            if (hasRandr_ && type == randrBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
                auto *e = reinterpret_cast<xcb_randr_screen_change_notify_event_t *>(event);
                const bool turned = e->rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
                resizeCover(turned ? e->height : e->width, turned ? e->width : e->height);
            } else if (hasRandr_ && type == randrBase_ + XCB_RANDR_NOTIFY) {
                rootSizeChanged();
            }
            break;
        }
    }

    // --- the program ---

    static pid_t peerPid(int socket)
    {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
            return cred.pid;
        return 0;
    }

    void attach(int socket, pid_t pid)
    {
        sock_ = socket;
        fcntl(sock_, F_SETFD, FD_CLOEXEC);
        fcntl(sock_, F_SETFL, fcntl(sock_, F_GETFL) | O_NONBLOCK);
        programPid_ = pid;
        heard_ = false;
        lastHeard_ = now();
        inbox_.clear();
        if (c_) {
            announceCover();
            if (grabbed())
                say("grabbed");
        }
        if (failures_ > 0)
            say("failures " + std::to_string(failures_) + ' '
                + std::to_string(static_cast<long long>((now() - lastFailure_) * 1000)));
    }

    void announceCover() { say("cover " + std::to_string(cover_)); }

    void say(const std::string &line)
    {
        if (sock_ < 0)
            return;
        const std::string text = line + '\n';
        // MSG_NOSIGNAL: a program that is gone must not take the guard down with SIGPIPE.
        if (send(sock_, text.data(), text.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN)
            programGone(false);
    }

    void readProgram()
    {
        char buffer[512];
        bool gone = false;
        for (;;) {
            const ssize_t n = read(sock_, buffer, sizeof buffer);
            if (n > 0) {
                inbox_.append(buffer, size_t(n));
                continue;
            }
            // End of file or a broken socket: the program is gone, but what it said last (an
            // "unlock" right before it closed the socket) still counts.
            gone = !(n < 0 && (errno == EAGAIN || errno == EINTR));
            break;
        }
        size_t eol;
        while (sock_ >= 0 && (eol = inbox_.find('\n')) != std::string::npos) {
            const std::string line = inbox_.substr(0, eol);
            inbox_.erase(0, eol + 1);
            command(line);
        }
        if (gone || inbox_.size() > 4096) // a flood of junk is no program of ours either
            programGone(!gone);
    }

    void command(const std::string &line)
    {
        heard_ = true;
        lastHeard_ = now();
        unsigned long window = 0;
        int x = 0, y = 0;
        long long count = 0;
        char rest = 0;
        if (line == "unlock") {
            if (c_) {
                xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
                xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
                xcb_destroy_window(c_, cover_);
                xcb_flush(c_);
                xcb_disconnect(c_);
            }
            std::exit(0);
        } else if (line == "shown") {
            restarts_ = 0; // the program came up fully: the next crash restarts at once again
        } else if (std::sscanf(line.c_str(), "key %lu %d %d", &window, &x, &y) == 3) {
            keyWindow_ = xcb_window_t(window);
            keyX_ = int16_t(x);
            keyY_ = int16_t(y);
            restarts_ = 0; // the program came up fully: the next crash restarts at once again
        } else if (std::sscanf(line.c_str(), "failures %lld%c", &count, &rest) == 1 && count >= 0) {
            // The same count again (a restarted program confirming what it was handed) keeps the
            // time of the failure that made it.
            if (count != failures_) {
                failures_ = count;
                lastFailure_ = now();
            }
        }
        // "alive" and anything unknown only count as a sign of life.
    }

    void programGone(bool hung)
    {
        if (sock_ < 0)
            return;
        if (hung && programPid_ > 0)
            kill(programPid_, SIGKILL);
        close(sock_);
        sock_ = -1;
        keyWindow_ = XCB_NONE;
        programPid_ = 0;
        restartAt_ = now() + restartDelay(restarts_++);
    }

    void restartProgram()
    {
        restartAt_ = -1;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            restartAt_ = now() + restartDelay(restarts_++);
            return;
        }
        const char *argv[] = {program_.c_str(), LockGuard::resumeLockedFlag, nullptr};
        const pid_t pid = fork();
        if (pid == 0) {
            // The program gets its termination signals back and its end of the socket on fd 3.
            // SIGPIPE stays ignored: the terminal or pipe it logged to may be gone by now.
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                signal(s, SIG_DFL);
            if (dup2(pair[1], LockGuard::socketFd) < 0)
                _exit(127);
            execv(argv[0], const_cast<char **>(argv));
            _exit(127);
        }
        close(pair[1]);
        if (pid < 0) {
            close(pair[0]);
            restartAt_ = now() + restartDelay(restarts_++);
            return;
        }
        attach(pair[0], pid);
    }

    void reapChildren()
    {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    // --- the loop ---

    void loop()
    {
        // The display's connection: X11's, or the compositor's when only supervising.
        const int xfd = c_ ? xcb_get_file_descriptor(c_) : wl_display_get_fd(wayland_);
        double nextTick = now() + reassertSeconds;
        for (;;) {
            if (c_) {
                while (xcb_generic_event_t *event = xcb_poll_for_event(c_)) {
                    handle(event);
                    free(event);
                }
                if (xcb_connection_has_error(c_))
                    std::exit(2); // the server is gone or dropped us: nothing left to cover
                xcb_flush(c_);
            }

            const double t = now();
            double wake = nextTick;
            if (!grabbed())
                wake = std::min(wake, t + grabRetrySeconds);
            if (restartAt_ >= 0)
                wake = std::min(wake, restartAt_);
            if (sock_ >= 0)
                wake = std::min(wake, lastHeard_ + (heard_ ? LockGuard::hangSeconds : startGraceSeconds));

            // A negative descriptor is skipped by poll().
            pollfd fds[2] = {{xfd, POLLIN, 0}, {sock_, POLLIN, 0}};
            const int timeout = std::max(0, int(std::ceil((wake - t) * 1000)));
            const int ready = poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR)
                std::exit(3);

            if (sock_ >= 0 && ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                readProgram();
            // The compositor sends this client nothing it asked for; anything readable is its
            // end (or an error event, which ends the connection as well).
            if (wayland_ && ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
                && wl_display_dispatch(wayland_) < 0)
                std::exit(2); // the compositor is gone: no session left to restart the program into

            const double after = now();
            if (!grabbed())
                tryGrabs();
            if (after >= nextTick) {
                nextTick = after + reassertSeconds;
                if (c_) {
                    raise();
                    tryGrabs();
                }
            }
            if (sock_ >= 0 && after >= lastHeard_ + (heard_ ? LockGuard::hangSeconds : startGraceSeconds))
                programGone(true);
            reapChildren();
            if (restartAt_ >= 0 && after >= restartAt_)
                restartProgram();
        }
    }

    std::string program_;
    uint32_t backdrop_;
    xcb_connection_t *c_ = nullptr;
    wl_display *wayland_ = nullptr;
    xcb_screen_t *screen_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t cover_ = XCB_NONE;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    bool hasRandr_ = false;
    uint8_t randrBase_ = 0;
    bool keyboardHeld_ = false;
    bool pointerHeld_ = false;
    bool announcedGrab_ = false;

    int sock_ = -1;
    std::string inbox_;
    pid_t programPid_ = 0;
    bool heard_ = false;
    double lastHeard_ = 0;
    double restartAt_ = -1;
    int restarts_ = 0;
    xcb_window_t keyWindow_ = XCB_NONE;
    int16_t keyX_ = 0;
    int16_t keyY_ = 0;
    // The lock's wrong passwords, as the program last reported them, and when that count was set.
    long long failures_ = 0;
    double lastFailure_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Only "unlock" from the program ends the lock; the usual ways of stopping a process do not.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        signal(s, SIG_IGN);

    std::string program;
    uint32_t backdrop = LockGuard::backdropRgb;
    bool superviseOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], LockGuard::superviseOption) == 0)
            superviseOnly = true;
        else if (std::strcmp(argv[i], LockGuard::programOption) == 0 && i + 1 < argc)
            program = argv[++i];
        else if (std::strcmp(argv[i], LockGuard::backdropOption) == 0 && i + 1 < argc)
            backdrop = uint32_t(std::strtoul(argv[++i], nullptr, 16)) & 0xffffff;
    }
    if (fcntl(LockGuard::socketFd, F_GETFD) < 0) {
        std::fprintf(stderr, "quillmoth-lock-guard: no program socket on descriptor %d\n", LockGuard::socketFd);
        return 1;
    }
    closeDescriptorsAbove(LockGuard::socketFd);
    // Ctrl+C in the program's terminal and the end of its session do not reach the guard.
    setsid();
    Guard guard(program, backdrop);
    return superviseOnly ? guard.supervise(LockGuard::socketFd) : guard.run(LockGuard::socketFd);
}
