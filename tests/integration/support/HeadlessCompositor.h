#pragma once

#include "DesktopTools.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// A headless Wayland compositor (sway or labwc, pixman renderer, no input devices, no Xwayland
// for sway) with a few outputs, in a private runtime folder, stopped when the object goes; and
// the tools run in it (wtype for keys, grim for screenshots, swaymsg). A test run as root (CI)
// runs sway as nobody, since sway refuses root; its clients stay root and reach it all the same.
class HeadlessCompositor
{
public:
    enum class Kind { sway, labwc };

    explicit HeadlessCompositor(Kind kind);

    // Starts it with `outputCount` outputs of `outputSize`; true once its socket answers and
    // every output is there.
    bool start(int outputCount, QSize outputSize = {640, 480});
    // Stops it (as a crash or a logout would end it); true once it is gone.
    bool stop();
    Kind kind() const { return kind_; }
    // The compositor's process (sway itself also when started through setpriv, which execs it).
    qint64 pid() const { return compositor_.process.processId(); }
    // The socket, as an absolute path: WAYLAND_DISPLAY for clients with another runtime folder.
    QString socket() const { return socket_; }
    // The environment of clients of this compositor (the test's own, with its socket).
    QProcessEnvironment environment() const;
    QStringList outputs() const;

    // Types `text` (with a pause first: wtype's first key is otherwise lost) and then Return.
    bool typeLine(const QString &text) const;
    // One output's picture, or a null image when grim failed.
    QImage screenshot(const QString &output) const;
    // Adds a headless output (sway only); its name, or nothing.
    QString addOutput() const;
    // Starts a client in this compositor, stopped with the compositor.
    bool startClient(const QString &program, const QStringList &arguments);

    std::optional<QByteArray> run(const QString &tool, const QStringList &args, int timeoutMs = 20000) const;

private:
    Kind kind_;
    QTemporaryDir runtime_;
    QString socket_;
    Peer compositor_;
    std::vector<std::unique_ptr<Peer>> clients_;
};

// Pixels of `image` within `tolerance` of `rgb` in every channel.
int pixelsNear(const QImage &image, QRgb rgb, int tolerance = 24);
// Distinct colours in `image` (sampled on a grid): a compositor's blank output has one.
int distinctColours(const QImage &image);
