/*
 * Grabs the lock shortcuts, Control with Alt and Super on the letter keys, on the root window of a
 * separate X connection. The keyboard and modifier mappings are read to learn which keycodes carry
 * each keysym and which Mod bits stand for Alt, Super, Num Lock and Scroll Lock. Every keycode is
 * grabbed under every combination of the lock modifiers, so the shortcut still works while a lock
 * key is on. Events arrive through a socket notifier: key presses emit pressed(), and mapping
 * changes trigger a full regrab. A broken connection clears every grab.
 */
#include "X11HotKeys.h"

#include "X11Connection.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Keysyms used here (X11/keysymdef.h).
constexpr quint32 XK_k = 0x006b;
constexpr quint32 XK_l = 0x006c;
constexpr quint32 XK_Alt_L = 0xffe9;
constexpr quint32 XK_Alt_R = 0xffea;
constexpr quint32 XK_Meta_L = 0xffe7;
constexpr quint32 XK_Meta_R = 0xffe8;
constexpr quint32 XK_Super_L = 0xffeb;
constexpr quint32 XK_Super_R = 0xffec;
constexpr quint32 XK_Num_Lock = 0xff7f;
constexpr quint32 XK_Scroll_Lock = 0xff14;

// xcb replies are allocated with malloc and must be released with free.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

quint32 keysymOf(HotKey key) { return key == HotKey::lockScreen ? XK_l : XK_k; }

} // namespace

X11HotKeys::X11HotKeys(QString display, QObject *parent)
    : HotKeyRegistering(parent), x_(std::make_unique<X11Connection>(display.toLocal8Bit()))
{
    if (!x_->isOpen())
        return;
    // The mapping has to be known before any grab, because both the keycodes and the modifier
    // variants come from it.
    readModifiers();
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x_->get()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11HotKeys::readEvents);
}

// Closing the connection releases its grabs.
X11HotKeys::~X11HotKeys() = default;

bool X11HotKeys::connected() const { return x_->isOpen(); }

void X11HotKeys::readModifiers()
{
    xcb_connection_t *c = x_->get();
    // Everything is reset so that a failed mapping reply leaves empty tables, and keycodesFor then
    // finds no keys.
    keysyms_.clear();
    keysymsPerKeycode_ = 0;
    alt_ = super_ = numLock_ = scrollLock_ = 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    // For example, min 8 and max 255 gives 248 keycodes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr));
    if (mapping) {
        keysymsPerKeycode_ = mapping->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int n = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
        keysyms_.reserve(n);
        // The keysyms form a flat table: the keysyms of keycode k start at (k − min) ×
        // keysymsPerKeycode_.
        for (int i = 0; i < n; ++i)
            keysyms_ << syms[i];
    }

    Reply<xcb_get_modifier_mapping_reply_t> mods(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (mods) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mods.get());
        const int perModifier = mods->keycodes_per_modifier;
        // Mod1..Mod5 are modifier indexes 3..7.
        for (int index = 3; index < 8; ++index) {
            // Index 3 gives 1 << 3 = 8, which is Mod1.
            const quint16 mask = quint16(1u << index);
            for (int k = 0; k < perModifier; ++k) {
                const int code = codes[index * perModifier + k];
                // Zero keycodes mark unused slots and fall below minKeycode_.
                if (code < minKeycode_ || keysymsPerKeycode_ == 0)
                    continue;
                const int base = (code - minKeycode_) * keysymsPerKeycode_;
                for (int level = 0; level < keysymsPerKeycode_ && base + level < keysyms_.size(); ++level) {
                    switch (keysyms_[base + level]) {
                    case XK_Alt_L:
                    case XK_Alt_R:
                    case XK_Meta_L:
                    case XK_Meta_R:
                        // The first Mod bit found is kept for Alt and for Super, while for Num
                        // Lock and Scroll Lock the last one found wins.
                        if (!alt_)
                            alt_ = mask;
                        break;
                    case XK_Super_L:
                    case XK_Super_R:
                        if (!super_)
                            super_ = mask;
                        break;
                    case XK_Num_Lock:
                        numLock_ = mask;
                        break;
                    case XK_Scroll_Lock:
                        scrollLock_ = mask;
                        break;
                    }
                }
            }
        }
    }
    // The usual layout where the server's mapping says nothing.
    if (!alt_)
        alt_ = XCB_MOD_MASK_1;
    // Scroll Lock gets no default; left at 0, modifierVariants skips it.
    if (!super_)
        super_ = XCB_MOD_MASK_4;
    if (!numLock_)
        numLock_ = XCB_MOD_MASK_2;
}

QList<quint8> X11HotKeys::keycodesFor(quint32 keysym) const
{
    QList<quint8> codes;
    for (int i = 0; keysymsPerKeycode_ > 0 && i < keysyms_.size(); ++i) {
        if (keysyms_[i] != keysym)
            continue;
        const quint8 code = quint8(minKeycode_ + i / keysymsPerKeycode_);
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

QList<quint16> X11HotKeys::modifierVariants() const
{
    // With the defaults, base is Control|Mod1|Mod4.
    const quint16 base = XCB_MOD_MASK_CONTROL | alt_ | super_;
    QList<quint16> locks{0};
    // Each lock bit doubles the list, so Lock, Mod2 and a Scroll Lock bit give 8 variants from 0
    // to all three. A bit that is 0 or already part of base is skipped, since it would only repeat
    // a variant.
    for (quint16 lock : {quint16(XCB_MOD_MASK_LOCK), numLock_, scrollLock_}) {
        if (!lock || (lock & base))
            continue;
        const qsizetype n = locks.size();
        for (qsizetype i = 0; i < n; ++i)
            locks << quint16(locks[i] | lock);
    }
    QList<quint16> variants;
    for (quint16 l : std::as_const(locks))
        variants << quint16(base | l);
    return variants;
}

bool X11HotKeys::registerKey(HotKey key)
{
    if (!x_->isUsable())
        return false;
    if (grabbed_.contains(key))
        return true;
    const QList<quint8> codes = keycodesFor(keysymOf(key));
    if (codes.isEmpty())
        return false;
    // Send every grab, then collect the answers; one refusal (another client owns the
    // combination) fails the whole key.
    QList<xcb_void_cookie_t> cookies;
    const QList<quint16> variants = modifierVariants();
    for (quint8 code : codes)
        for (quint16 mods : variants)
            cookies << xcb_grab_key_checked(x_->get(), 1, x_->root(), mods, code, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC);
    bool ok = true;
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        // Each check waits for the server's answer, and an error means that combination was
        // refused.
        if (Reply<xcb_generic_error_t> error{xcb_request_check(x_->get(), cookie)})
            ok = false;
    }
    if (!ok)
        ungrab(codes); // grabs that did succeed are ours; let them go
    else
        grabbed_.insert(key, codes);
    scheduleRead();
    // Status listeners hear only about successful grabs.
    if (ok)
        emit statusChanged();
    return ok;
}

HotKeyStatus X11HotKeys::status(HotKey key) const
{
    return grabbed_.contains(key) ? HotKeyStatus::registered : HotKeyStatus::off;
}

void X11HotKeys::unregisterKey(HotKey key)
{
    // isOpen rather than isUsable, so on a broken connection the key is still dropped from
    // grabbed_.
    if (!x_->isOpen())
        return;
    const auto it = grabbed_.constFind(key);
    if (it == grabbed_.constEnd())
        return;
    ungrab(*it);
    grabbed_.erase(it);
    scheduleRead();
    emit statusChanged();
}

void X11HotKeys::ungrab(const QList<quint8> &keycodes)
{
    // The variants must match the ones used when grabbing; mappingChanged keeps this true by
    // ungrabbing before it reads the new mapping.
    const QList<quint16> variants = modifierVariants();
    for (quint8 code : keycodes)
        for (quint16 mods : variants)
            xcb_ungrab_key(x_->get(), code, x_->root(), mods);
    // Ungrabs are not checked, so they are flushed here to make sure they are sent.
    xcb_flush(x_->get());
}

void X11HotKeys::scheduleRead()
{
    // Waiting for replies may have pulled events off the socket into xcb's queue, where the
    // notifier cannot see them.
    QMetaObject::invokeMethod(this, &X11HotKeys::readEvents, Qt::QueuedConnection);
}

void X11HotKeys::mappingChanged()
{
    // The old grabs name keycodes and modifier masks of the old mapping: let them go with the
    // old variants, read the new mapping, and grab each key again where it now lives.
    const QList<HotKey> keys = grabbed_.keys();
    for (const QList<quint8> &codes : std::as_const(grabbed_))
        ungrab(codes);
    grabbed_.clear();
    readModifiers();
    for (HotKey key : keys)
        registerKey(key);
}

void X11HotKeys::readEvents()
{
    if (!x_->isOpen())
        return;
    xcb_connection_t *c = x_->get();
    bool remap = false;
    // Reading one event ahead lets a release be paired with the press that follows it.
    Reply<xcb_generic_event_t> next(xcb_poll_for_event(c));
    while (next) {
        Reply<xcb_generic_event_t> event = std::move(next);
        next.reset(xcb_poll_for_event(c));
        // The high bit marks events sent with SendEvent, so it is masked off before comparing
        // types.
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_RELEASE && next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
            // The server's key repeat sends a release and a press at the same instant; holding
            // the shortcut down counts as one press.
            const auto *release = reinterpret_cast<xcb_key_release_event_t *>(event.get());
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(next.get());
            // The same keycode at the same timestamp is a repeat, so the press is dropped too.
            // Otherwise only the release is skipped, and the press is handled on the next pass.
            if (press->detail == release->detail && press->time == release->time)
                next.reset(xcb_poll_for_event(c));
            continue;
        }
        if (type == XCB_MAPPING_NOTIFY) {
            // Sent to every client; the pointer mapping does not concern us. Several in a row
            // (one per changed modifier or key range) are handled once.
            const auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event.get());
            remap = remap || mapping->request != XCB_MAPPING_POINTER;
            continue;
        }
        if (type != XCB_KEY_PRESS)
            continue;
        const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event.get());
        for (auto it = grabbed_.constBegin(); it != grabbed_.constEnd(); ++it) {
            if (it->contains(press->detail)) {
                // The matching HotKey is emitted as its integer value.
                emit pressed(quint32(it.key()));
                break;
            }
        }
    }
    // Remapping waits until the queue is drained, so a burst of notifies causes one regrab; it is
    // skipped on a broken connection.
    if (remap && !xcb_connection_has_error(c))
        mappingChanged();
    if (xcb_connection_has_error(c)) {
        // The server went away: no more shortcuts, and no busy notifier on a dead socket.
        notifier_->setEnabled(false);
        grabbed_.clear();
        emit statusChanged();
    }
}
