/*
 * Picks which desktop holds the lid switch and has its lid step change or put back the desktop's
 * lid setting. detect asks logind's inhibitors first and, only when neither desktop lock is
 * listed, asks the session bus whether each power service is running. apply puts back any change
 * still recorded before detecting and applying anew. restore follows the record's "kind" to the
 * step that wrote it and removes the record only when that step succeeds.
 */
#include "DesktopLidSetting.h"

#include <QDBusArgument>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDesktopLid, "com.tarnwick.quillmoth.lid.desktop", QtInfoMsg)

namespace {
const QString plasmaService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString xfpmService = QStringLiteral("org.xfce.PowerManager");

// The lid lock holders among logind's inhibitors.
struct LidHolders
{
    bool plasma = false;
    bool xfce = false;
};

// Any reply that is not a single a(ssssuu) array, such as an error from a missing logind, gives no
// holders.
LidHolders lidHolders(const QDBusMessage &reply)
{
    LidHolders holders;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return holders;
    if (reply.signature() != QLatin1String("a(ssssuu)"))
        return holders;
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        // The first field is a colon-separated list of what is blocked, so
        // "sleep:handle-lid-switch" counts and "sleep" alone does not.
        if (!what.split(u':').contains(u"handle-lid-switch"))
            continue;
        holders.plasma = holders.plasma || who == u"PowerDevil";
        holders.xfce = holders.xfce || who == u"xfce4-power-manager";
    }
    list.endArray();
    return holders;
}

// An error reply or a false answer both read as no owner.
bool hasOwner(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
           && reply.arguments().constFirst().toBool();
}
} // namespace

// The three steps share the same call helper, session bus and record, so whichever step applies
// writes the one record restore reads back.
DesktopLidSetting::DesktopLidSetting(QDBusConnection systemBus, QDBusConnection sessionBus, QString configHome,
                                     QString stateFile)
    : system_(std::move(systemBus)), session_(std::move(sessionBus)), configHome_(std::move(configHome)),
      record_(std::move(stateFile)), plasma5_(PlasmaLidStep::Version::plasma5, calls_, session_, configHome_, record_),
      plasma6_(PlasmaLidStep::Version::plasma6, calls_, session_, configHome_, record_),
      xfce_(calls_, session_, record_), log_(lcDesktopLid)
{}

QString DesktopLidSetting::defaultConfigHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(env) ? env : QDir::homePath() + QStringLiteral("/.config");
}

void DesktopLidSetting::detect(std::function<void(Desktop)> done)
{
    // Plasma wins over Xfce when both are found; with neither, only logind handles the lid.
    auto decide = [this, done](LidHolders holders) {
        if (holders.plasma) {
            const QString version = qEnvironmentVariable("KDE_SESSION_VERSION");
            const auto exists = [this](PlasmaLidStep::Version v) {
                return QFileInfo::exists(configHome_ + u'/' + PlasmaLidStep::fileName(v));
            };
            // With KDE_SESSION_VERSION unset, no Plasma 6 file and a Plasma 5 file present, this
            // picks Plasma 5; any other unset case picks Plasma 6.
            if (version == u"5"
                || (version.isEmpty() && !exists(PlasmaLidStep::Version::plasma6)
                    && exists(PlasmaLidStep::Version::plasma5)))
                return done(Desktop::plasma5);
            return done(Desktop::plasma6);
        }
        done(holders.xfce ? Desktop::xfce : Desktop::logindOnly);
    };
    auto hasOwnerCall = [this](const QString &name, std::function<void(const QDBusMessage &)> onReply) {
        calls_.call(session_, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {name}, std::move(onReply));
    };
    // Each lookup waits for the previous reply, so detect calls `done` exactly once, after at most
    // three calls.
    calls_.call(system_, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"), {},
                [decide, hasOwnerCall](const QDBusMessage &reply) {
                    const LidHolders holders = lidHolders(reply);
                    if (holders.plasma || holders.xfce)
                        return decide(holders);
                    // No lock listed (or no logind to ask): the desktop's power service decides.
                    hasOwnerCall(plasmaService, [decide, hasOwnerCall](const QDBusMessage &plasma) {
                        hasOwnerCall(xfpmService, [decide, plasma](const QDBusMessage &xfce) {
                            decide(LidHolders{hasOwner(plasma), hasOwner(xfce)});
                        });
                    });
                });
}

void DesktopLidSetting::apply(Done done)
{
    // When owesRestore() is false, detection goes ahead at once; otherwise a failed restore stops
    // apply with restore's reason.
    if (!owesRestore())
        return detect([this, done](Desktop desktop) { applyFor(desktop, done); });
    // An earlier change is still out: put it back first, and never record over it.
    restore([this, done](bool ok, const QString &why) {
        if (!ok)
            return done(false, why);
        detect([this, done](Desktop desktop) { applyFor(desktop, done); });
    });
}

void DesktopLidSetting::applyFor(Desktop desktop, Done done)
{
    switch (desktop) {
    case Desktop::logindOnly:
        return done(true, {});
    case Desktop::plasma5:
        return plasma5_.apply(std::move(done));
    case Desktop::plasma6:
        return plasma6_.apply(std::move(done));
    case Desktop::xfce:
        return xfce_.apply(std::move(done));
    }
    // Reached only for a value outside the named cases.
    done(true, {});
}

void DesktopLidSetting::restore(Done done)
{
    // No record means nothing is owed, which counts as success.
    if (!record_.exists())
        return done(true, {});
    QString why;
    const auto record = record_.read(&why);
    if (!record)
        return done(false, why);
    // A failed step leaves the record on disk, so the next launch can try again.
    auto finish = [this, done](bool ok, const QString &why) {
        if (ok)
            record_.remove();
        done(ok, why);
    };
    const QString kind = record->value("kind").toString();
    if (kind == u"plasma")
        return plasma6_.restore(*record, finish); // the record names the file and the key
    if (kind == u"xfconf")
        return xfce_.restore(*record, finish);
    // Not something this program wrote: there is nothing it can put back.
    log_.warn(QStringLiteral("state"), QStringLiteral("%1 is unreadable; dropping it").arg(record_.path()));
    // Success here removes the unknown record, so it cannot block every later apply.
    finish(true, {});
}
