#pragma once

#include "Engine/PowerManagement.h"

#include <QDBusConnection>
#include <QStringList>

#include <map>
#include <memory>

class X11ScreenSaverSuspender;

// Power assertions on a Linux desktop.
//
// Every assertion holds a systemd-logind "idle" inhibitor (a file descriptor) and the desktop's
// own idle-suspend inhibition when the session offers one: the xdg-desktop-portal Inhibit
// (flag 4) when the portal runs, else gnome-session (flag 4), else
// org.freedesktop.PowerManagement. A display assertion adds idle-display inhibition (flag 8
// on the portal or gnome-session, else org.freedesktop.ScreenSaver) and suspends the X
// server's screen saver and DPMS. A desktop service that is absent is skipped; one that is
// present and refuses fails the assertion, and whatever was taken is handed back.
//
// A process that dies holds nothing afterwards: the kernel closes the inhibitor fd, the
// buses drop the desktop inhibitions with our connection, and the X server resumes its screen
// saver when our connection closes.
class LinuxPowerManagement : public PowerManagement
{
    Q_OBJECT
public:
    // `x11Display`: the X display whose screen saver a display assertion suspends; empty means
    // $DISPLAY, and no reachable X server means nothing to suspend.
    LinuxPowerManagement(QDBusConnection systemBus, QDBusConnection sessionBus, const QString &x11Display = {},
                         QObject *parent = nullptr);
    ~LinuxPowerManagement() override;

    AssertionID createAssertion(AssertionType type, const QString &name, QObject *context, Settled settled) override;
    void releaseAssertion(AssertionID id) override;

private slots:
    void onPrepareForSleep(bool start);

private:
    struct Acquisition;
    void startDesktop(AssertionID id, const QStringList &names);
    void stepDone(AssertionID id);
    void handBack(Acquisition &a);

    QDBusConnection system_;
    QDBusConnection session_;
    std::unique_ptr<X11ScreenSaverSuspender> x11_;
    AssertionID nextId_ = 1;
    std::map<AssertionID, std::unique_ptr<Acquisition>> acquisitions_;
};
