#pragma once

#include "Lock/HotKeys.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class QSocketNotifier;
class X11Connection;

// Global shortcuts as passive key grabs on the X root window, on a connection of its own.
// Ctrl+Alt+Super+<key> is grabbed together with every combination of NumLock, CapsLock and
// ScrollLock, so a lit lock key does not break a shortcut. Presses are read through a socket
// notifier and reported by `pressed` on the main thread. When the keyboard mapping changes
// (another layout, xmodmap) the grabs follow it: the mapping is read again and every key
// re-grabbed. Without an X display every registration fails and the program runs on without
// shortcuts.
class X11HotKeys : public HotKeyRegistering
{
    Q_OBJECT
public:
    // An empty `display` means $DISPLAY.
    explicit X11HotKeys(QString display = {}, QObject *parent = nullptr);
    ~X11HotKeys() override;

    bool registerKey(HotKey key) override;
    void unregisterKey(HotKey key) override;
    HotKeyStatus status(HotKey key) const override;

    bool connected() const;

private:
    void readModifiers();
    void mappingChanged();
    QList<quint8> keycodesFor(quint32 keysym) const;
    QList<quint16> modifierVariants() const;
    void ungrab(const QList<quint8> &keycodes);
    void readEvents();
    void scheduleRead();

    std::unique_ptr<X11Connection> x_;
    QSocketNotifier *notifier_ = nullptr;
    // The keyboard mapping: keysyms per keycode, from minKeycode_.
    QList<quint32> keysyms_;
    int keysymsPerKeycode_ = 0;
    quint8 minKeycode_ = 0;
    // Modifier masks of this server's keyboard.
    quint16 alt_ = 0;
    quint16 super_ = 0;
    quint16 numLock_ = 0;
    quint16 scrollLock_ = 0;
    // Grabs in force: the keycodes of each registered key.
    QHash<HotKey, QList<quint8>> grabbed_;
};
