/*
 * A raw xcb client on a test display that probes another program's screen lock: it tries grabs,
 * maps, raises and focuses windows of its own, reads the root's pixels back, walks the window tree
 * by WM_NAME and watches map and focus events without grabbing. The constructor records the first
 * screen's root and size, which the image and tree queries depend on; after a connection error
 * they stay zero and ok() is false. Requests with replies wait for them at once, and requests
 * without one end with sync(), a round trip, so the server has acted before the next check.
 * WindowManager starts openbox and waits until a probing client sees its check property.
 */
#include "XClient.h"

#include "TestBuses.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <utility>

namespace {
// Owns a reply that xcb allocated with malloc and frees it at scope end; a failed request gives a
// null pointer, which tests false and is harmless to free.
template <typename T>
struct Freed
{
    T *p;
    ~Freed() { std::free(p); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};
} // namespace

XClient::XClient(const QString &display)
{
    // xcb_connect returns a connection object even when it fails, so the error must be checked and
    // the destructor still disconnects it.
    c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    root = screen->root;
    width = screen->width_in_pixels;
    height = screen->height_in_pixels;
}

XClient::~XClient()
{
    if (c)
        xcb_disconnect(c);
}

bool XClient::canGrabKeyboard()
{
    Freed<xcb_grab_keyboard_reply_t> r{xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr)};
    // A null reply (request error) counts as not grabbed.
    const bool got = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    if (got)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    // The ungrab has no reply, so it is flushed to leave no grab behind once this returns.
    xcb_flush(c);
    return got;
}

bool XClient::holdKeyboard(xcb_window_t window)
{
    // Unlike canGrabKeyboard, the grab stays until releaseKeyboard.
    Freed<xcb_grab_keyboard_reply_t> r{xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr)};
    return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

void XClient::releaseKeyboard()
{
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    sync();
}

bool XClient::canGrabPointer()
{
    Freed<xcb_grab_pointer_reply_t> r{
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr)};
    const bool got = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    if (got)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    return got;
}

xcb_window_t XClient::map(uint32_t rgb, const QRect &frame, bool overrideRedirect, uint32_t eventMask)
{
    const xcb_window_t w = xcb_generate_id(c);
    // Values must follow the mask bits in ascending order: back pixel, override-redirect, event
    // mask.
    const uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u, eventMask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, int16_t(frame.x()), int16_t(frame.y()), uint16_t(frame.width()),
                      uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // This WM_NAME, stored without its terminator, is what viewableNamed and topmostIs match.
    const char title[] = "attacker";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(c, w);
    sync();
    return w;
}

void XClient::raise(xcb_window_t window)
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

void XClient::focus(xcb_window_t window)
{
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

int XClient::pixelsOf(uint32_t rgb)
{
    Freed<xcb_get_image_reply_t> image{
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, width, height, ~0u), nullptr)};
    // -1 marks an unreadable image, apart from 0 matching pixels.
    if (!image || image->depth < 24)
        return -1;
    // Each pixel is read as 4 bytes with the top byte masked: 0xff00ff00 counts for rgb 0x00ff00.
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.p));
    const int count = xcb_get_image_data_length(image.p) / 4;
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += (pixels[i] & 0xffffff) == rgb;
    return n;
}

QImage XClient::grab(const QRect &area)
{
    // The default, invalid rect means the whole screen; otherwise the area is clipped, so
    // (700,500,200,200) on 800x600 becomes (700,500,100,100).
    const QRect rect = area.isValid() ? area.intersected(QRect(0, 0, width, height)) : QRect(0, 0, width, height);
    if (rect.isEmpty())
        return {};
    Freed<xcb_get_image_reply_t> image{
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(rect.x()), int16_t(rect.y()),
                                          uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
                            nullptr)};
    // 24-bit colour in 32-bit pixels, as Xvfb keeps its screens.
    if (!image || image->depth < 24 || xcb_get_image_data_length(image.p) < rect.width() * rect.height() * 4)
        return {};
    // copy() is needed because the QImage only wraps the reply's buffer, which Freed releases on
    // return.
    return QImage(xcb_get_image_data(image.p), rect.width(), rect.height(), rect.width() * 4, QImage::Format_RGB32)
        .copy();
}

QByteArray XClient::nameOf(xcb_window_t window)
{
    // Reads up to 256 32-bit units of any type; a missing property gives an empty name.
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr)};
    if (!r)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.p)), xcb_get_property_value_length(r.p));
}

void XClient::collect(xcb_window_t parent, const QByteArray &name, QList<xcb_window_t> &out)
{
    Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)};
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree.p);
    for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
        Freed<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr)};
        // Unmapped windows are skipped together with their whole subtree.
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (nameOf(children[i]) == name)
            out << children[i];
        collect(children[i], name, out);
    }
}

QList<xcb_window_t> XClient::viewableNamed(const QByteArray &name)
{
    QList<xcb_window_t> out;
    collect(root, name, out);
    return out;
}

bool XClient::topmostIs(const QByteArray &name)
{
    Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)};
    const int n = tree ? xcb_query_tree_children_length(tree.p) : 0;
    // The tree lists the root's children bottom to top, so the last one is topmost.
    return n > 0 && nameOf(xcb_query_tree_children(tree.p)[n - 1]) == name;
}

xcb_atom_t XClient::atom(const char *name)
{
    // Creates the atom if absent; XCB_NONE when the request fails.
    Freed<xcb_intern_atom_reply_t> r{
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr)};
    return r ? r->atom : XCB_NONE;
}

qint64 XClient::pidOf(xcb_window_t window)
{
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr)};
    // Anything but a single 4-byte CARDINAL yields 0.
    if (!r || xcb_get_property_value_length(r.p) != 4)
        return 0;
    return *static_cast<const uint32_t *>(xcb_get_property_value(r.p));
}

bool XClient::exists(xcb_window_t window)
{
    Freed<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)};
    // A destroyed window makes the request fail and the reply null.
    return bool(a);
}

// Input focus is asked only as a round trip; the reply is discarded.
void XClient::sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

int XClient::keyPresses()
{
    sync();
    while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
        // The high bit marks events sent by another client, so 0x82 still counts as a key press;
        // all other events are dropped.
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
            ++keyPresses_;
        std::free(e);
    }
    return std::exchange(keyPresses_, 0);
}

bool XClient::windowManagerRuns()
{
    Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr)};
    return r && xcb_get_property_value_length(r.p) == 4;
}

WindowManager::~WindowManager()
{
    process_.terminate();
    // Killed only when it ignores the terminate request for 3 s.
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(3000);
}

bool WindowManager::start(const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // The test process's LD_PRELOAD is not passed on to openbox.
    env.remove(QStringLiteral("LD_PRELOAD"));
    process_.setProcessEnvironment(env);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral("openbox"), {});
    if (!process_.waitForStarted(5000))
        return false;
    XClient probe(display);
    // A separate connection polls for up to 10 s until the window manager has set its check
    // property.
    return probe.ok() && waitUntil([&] { return probe.windowManagerRuns(); }, 10000);
}

void XClient::watchPassively(xcb_window_t focusWindow)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure notify on the root yields MapNotify for its children; this replaces this
    // client's earlier event mask on the root.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    focus(focusWindow);
    // Events already queued are drained so waitForLock sees only later ones.
    while (xcb_generic_event_t *e = xcb_poll_for_event(c))
        std::free(e);
}

XClient::LockSighting XClient::waitForLock(const QByteArray &name, const QElapsedTimer &clock, int timeoutMs)
{
    LockSighting seen;
    // Polling the connection's descriptor sleeps until data arrives, with at least 1 ms left,
    // instead of spinning.
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while ((seen.coveredNs < 0 || seen.keyboardGrabbedNs < 0) && clock.elapsed() < timeoutMs) {
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            // A broken connection ends the wait with whatever was seen so far.
            if (xcb_connection_has_error(c))
                break;
            poll(&fd, 1, int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
            continue;
        }
        // The time is when the event was read here, not when the server sent it.
        const qint64 at = clock.nsecsElapsed();
        switch (e->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            if (seen.coveredNs < 0 && nameOf(reinterpret_cast<xcb_map_notify_event_t *>(e)->window) == name)
                seen.coveredNs = at;
            break;
        case XCB_FOCUS_OUT:
            // A FocusOut in grab mode means another client's keyboard grab took focus from the
            // focused window.
            if (seen.keyboardGrabbedNs < 0
                && reinterpret_cast<xcb_focus_out_event_t *>(e)->mode == XCB_NOTIFY_MODE_GRAB)
                seen.keyboardGrabbedNs = at;
            break;
        default:
            break;
        }
        std::free(e);
    }
    return seen;
}
