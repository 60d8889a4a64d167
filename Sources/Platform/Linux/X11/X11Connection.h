#pragma once

#include <QByteArray>

#include <cstdint>

struct xcb_connection_t;

// One connection to an X server and the root window of its default screen. Owns the
// connection; closing it releases everything the connection holds (grabs, suspensions).
// `isOpen()` is false when there is no display name, the server cannot be reached, or the
// screen number names no screen; such an object holds nothing.
class X11Connection
{
public:
    // An empty `display` means $DISPLAY.
    explicit X11Connection(const QByteArray &display = {});
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    // Open and not broken since.
    bool isUsable() const;
    xcb_connection_t *get() const { return connection_; }
    std::uint32_t root() const { return root_; }

private:
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
};
