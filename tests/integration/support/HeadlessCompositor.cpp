/*
 * Runs sway or labwc with a headless backend, no input devices and a software renderer in a
 * private runtime folder, and runs Wayland tools against it. start writes the compositor's
 * configuration and launches it. Under root, sway runs as nobody through setpriv. labwc runs in a
 * private network namespace when one can be made. start then polls until a Wayland socket appears
 * and wlr-randr lists the asked number of outputs. environment() is rebuilt from the runtime
 * folder on each call, so the socket found by start and sway's IPC socket reach every later tool
 * and client. Clients live in Peer objects held in clients_. pixelsNear and distinctColours
 * inspect screenshots.
 */
#include "HeadlessCompositor.h"

#include "TestBuses.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

// QTemporaryDir replaces the trailing XXXXXX to make a unique folder under the temporary path.
HeadlessCompositor::HeadlessCompositor(Kind kind)
    : kind_(kind), runtime_(QDir::tempPath() + QStringLiteral("/lab-wayland-XXXXXX"))
{}

QProcessEnvironment HeadlessCompositor::environment() const
{
    // Starts from the system environment. DISPLAY is removed so that nothing started here reaches
    // an X server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    // WAYLAND_DISPLAY is set to the socket's full path in the runtime folder.
    if (!socket_.isEmpty())
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
    // swaymsg finds sway through its IPC socket.
    for (const QString &name : QDir(runtime_.path()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System))
        env.insert(QStringLiteral("SWAYSOCK"), runtime_.filePath(name));
    return env;
}

bool HeadlessCompositor::start(int outputCount, QSize outputSize)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QString::number(outputCount));
    // A socket from an earlier start would otherwise be handed to the new compositor.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess &process = compositor_.process;
    process.setProcessEnvironment(env);
    // The compositor's errors show on our standard error, and its standard output is discarded.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (kind_ == Kind::sway) {
        QFile config(runtime_.filePath(QStringLiteral("sway.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // Sets every output's resolution and turns off window borders, focus following the mouse
        // and Xwayland.
        config.write(QStringLiteral("output * resolution %1x%2\ndefault_border none\nfocus_follows_mouse no\n"
                                    "xwayland disable\n")
                         .arg(outputSize.width())
                         .arg(outputSize.height())
                         .toUtf8());
        config.close();
        const QStringList sway{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        if (::geteuid() == 0) {
            // sway refuses root: nobody owns the runtime folder and runs it there.
            constexpr uint nobody = 65534;
            // Gives the runtime folder to uid and gid 65534 so that sway, running as that user,
            // can create its sockets there. HOME is set there too.
            if (::chown(QFile::encodeName(runtime_.path()).constData(), nobody, nobody) != 0)
                return false;
            env.insert(QStringLiteral("HOME"), runtime_.path());
            process.setProcessEnvironment(env);
            // setpriv switches to uid and gid 65534 with no supplementary groups, then runs "sway
            // -c" with the config file.
            process.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=%1").arg(nobody),
                                      QStringLiteral("--regid=%1").arg(nobody), QStringLiteral("--clear-groups")}
                              + sway);
        } else {
            process.start(sway.first(), sway.mid(1));
        }
    } else {
        // labwc's -C takes a configuration folder, which must hold rc.xml.
        QDir(runtime_.path()).mkpath(QStringLiteral("labwc"));
        QFile config(runtime_.filePath(QStringLiteral("labwc/rc.xml")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // Makes labwc leave window decorations to the clients.
        config.write("<?xml version=\"1.0\"?>\n<labwc_config><core><decoration>client</decoration></core>"
                     "</labwc_config>\n");
        config.close();
        // labwc always sets Xwayland up and binds X11 sockets in the abstract namespace: a
        // private network namespace keeps them from taking a display number from other tests.
        const QStringList labwc = {QStringLiteral("labwc"), QStringLiteral("-C"),
                                   runtime_.filePath(QStringLiteral("labwc"))};
        // (Not allowed in a chroot, as in the lab, which runs in a private network namespace.)
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        // A throwaway unshare of a user and network namespace running true. It succeeds only where
        // such namespaces may be created.
        probe.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-current-user"),
                                                QStringLiteral("--net"), QStringLiteral("true")});
        const bool privateNet =
            probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
        if (privateNet)
            process.start(
                QStringLiteral("unshare"),
                QStringList{QStringLiteral("--user"), QStringLiteral("--map-current-user"), QStringLiteral("--net")}
                    + labwc);
        else
            process.start(labwc.first(), labwc.mid(1));
    }
    if (!process.waitForStarted(5000))
        return false;
    // Also returns true once the compositor has died, which ends the wait early. The check after
    // the loop then reports the failure.
    const bool up = waitUntil(
        [&] {
            if (process.state() != QProcess::Running)
                return true;
            // Skips the .lock files that sit beside the socket. If several sockets match, the last
            // one listed wins.
            for (const QString &name : QDir(runtime_.path()).entryList({QStringLiteral("wayland-*")}, QDir::System))
                if (!name.endsWith(QLatin1String(".lock")))
                    socket_ = runtime_.filePath(name);
            // outputs() runs wlr-randr on each poll, so success also shows that the socket accepts
            // clients.
            return !socket_.isEmpty() && outputs().size() == outputCount;
        },
        20000);
    if (!up || process.state() != QProcess::Running)
        return false;
    // labwc has no configuration for output modes.
    if (kind_ == Kind::labwc)
        for (const QString &output : outputs())
            if (!run(QStringLiteral("wlr-randr"),
                     {QStringLiteral("--output"), output, QStringLiteral("--custom-mode"),
                      QStringLiteral("%1x%2").arg(outputSize.width()).arg(outputSize.height())}))
                return false;
    return true;
}

// Returns true when nothing runs. Otherwise it sends a terminate signal and reports whether the
// compositor ended within 5 s; it never kills.
bool HeadlessCompositor::stop()
{
    QProcess &process = compositor_.process;
    if (process.state() == QProcess::NotRunning)
        return true;
    process.terminate();
    return process.waitForFinished(5000);
}

// Header lines of wlr-randr start at column 0 and their property lines are indented. The name is
// the text before the first space, so "NAME rest" gives "NAME".
QStringList HeadlessCompositor::outputs() const
{
    QStringList names;
    if (socket_.isEmpty())
        return names;
    // Quiet, because wlr-randr fails while the compositor is still coming up.
    const std::optional<QByteArray> listing = runTool(environment(), QStringLiteral("wlr-randr"), {}, 5000, true);
    for (const QByteArray &line : listing.value_or(QByteArray()).split('\n'))
        if (!line.isEmpty() && line[0] != ' ')
            names << QString::fromUtf8(line.left(line.indexOf(' ')));
    return names;
}

std::optional<QByteArray> HeadlessCompositor::run(const QString &tool, const QStringList &args, int timeoutMs) const
{
    return runTool(environment(), tool, args, timeoutMs);
}

bool HeadlessCompositor::typeLine(const QString &text) const
{
    // Pauses 200 ms before typing, then types the text and presses Return. It is true only when
    // wtype succeeded.
    return run(QStringLiteral("wtype"),
               {QStringLiteral("-s"), QStringLiteral("200"), text, QStringLiteral("-k"), QStringLiteral("Return")})
        .has_value();
}

QImage HeadlessCompositor::screenshot(const QString &output) const
{
    // One file per output name, removed first so that an earlier shot of the same output is never
    // read back.
    const QString file = runtime_.filePath(QStringLiteral("shot-%1.png").arg(output));
    QFile::remove(file);
    if (!run(QStringLiteral("grim"), {QStringLiteral("-o"), output, file}))
        return {};
    return QImage(file);
}

// Only sway can add an output here. The call compares wlr-randr listings from before and after
// "swaymsg create_output", and returns an empty name if none appears within waitUntil's time.
QString HeadlessCompositor::addOutput() const
{
    const QStringList before = outputs();
    if (kind_ != Kind::sway || !run(QStringLiteral("swaymsg"), {QStringLiteral("create_output")}))
        return {};
    QString added;
    waitUntil([&] {
        for (const QString &name : outputs())
            if (!before.contains(name))
                added = name;
        return !added.isEmpty();
    });
    return added;
}

bool HeadlessCompositor::startClient(const QString &program, const QStringList &arguments)
{
    // The client is kept in clients_ only once it has started, and it is ended with this object.
    auto client = std::make_unique<Peer>();
    client->process.setProcessEnvironment(environment());
    client->process.start(program, arguments);
    if (!client->process.waitForStarted(5000))
        return false;
    clients_.push_back(std::move(client));
    return true;
}

// Converts to RGB32 and counts the pixels whose red, green and blue each lie within the tolerance,
// ignoring alpha. With (100, 100, 100) and a tolerance of 3, (103, 97, 100) counts but (104, 100,
// 100) does not.
int pixelsNear(const QImage &image, QRgb rgb, int tolerance)
{
    int count = 0;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (qAbs(qRed(line[x]) - qRed(rgb)) <= tolerance && qAbs(qGreen(line[x]) - qGreen(rgb)) <= tolerance
                && qAbs(qBlue(line[x]) - qBlue(rgb)) <= tolerance)
                ++count;
    }
    return count;
}

// Samples every fourth pixel in both directions, with alpha masked off. A 1920x1080 image gives
// 480 × 270 = 129,600 samples.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y) & 0xffffff);
    return int(colours.size());
}
