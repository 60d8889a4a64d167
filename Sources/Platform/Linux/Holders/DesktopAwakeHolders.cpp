/*
 * Gathers who keeps the computer awake from three lists: logind's inhibitors on the system bus,
 * and gnome-session's inhibitors and Plasma's inhibitions on the session bus. All replies feed one
 * shared Gathering, whose counter hands the merged list to the caller once the last outstanding
 * reply is in. Calls never start a service; a service that is not running is skipped quietly, any
 * other failure is logged and its list left out. Entries belonging to this program, found by pid
 * or name, are marked ours and renamed to ourName.
 */
#include "DesktopAwakeHolders.h"

#include "Engine/Callback.h"
#include "Platform/Linux/DBusCall.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHolders, "com.tarnwick.quillmoth.holders", QtInfoMsg)

namespace {
const QString gnomeService = QStringLiteral("org.gnome.SessionManager");
const QString gnomeInhibitor = QStringLiteral("org.gnome.SessionManager.Inhibitor");
const QString plasmaService = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
const QString ourName = QStringLiteral("Quillmoth");

QDBusMessage quietCall(const QString &service, const QString &path, const QString &interface, const QString &method)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setAutoStartService(false); // a desktop that does not run is not started for a list
    return m;
}

// Only these two errors mean the desktop is simply not running, so no warning follows.
bool absent(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}
} // namespace

// One list being read: the answers of every service, handed on when the last one is in.
struct DesktopAwakeHolders::Gathering
{
    // Called once, by whichever finishOne brings pending to zero.
    std::function<void(QList<AwakeHolder>)> answer;
    QList<AwakeHolder> holders;
    // Replies still outstanding, plus one held by list itself.
    int pending = 0;

    void finishOne()
    {
        if (--pending == 0)
            answer(AwakeHolder::merged(holders));
    }
};

DesktopAwakeHolders::DesktopAwakeHolders(QDBusConnection systemBus, QDBusConnection sessionBus, qint64 ourPid,
                                         QObject *parent)
    : QObject(parent), system_(std::move(systemBus)), session_(std::move(sessionBus)), ourPid_(ourPid), log_(lcHolders)
{}

bool DesktopAwakeHolders::isOurName(const QString &who)
{
    // Either the display name or the app id matches, case ignored, e.g. "quillmoth".
    return who.compare(ourName, Qt::CaseInsensitive) == 0
           || who.compare(QLatin1String("com.tarnwick.quillmoth"), Qt::CaseInsensitive) == 0;
}

void DesktopAwakeHolders::list(QObject *context, std::function<void(QList<AwakeHolder>)> done)
{
    auto g = std::make_shared<Gathering>();
    g->answer = deliverLater<QList<AwakeHolder>>(context, std::move(done));
    // The extra count keeps pending above zero while the reads start; with both buses disconnected
    // each read releases its count at once, 4 to 3 to 2 to 1, and only the final call below
    // reaches 0.
    g->pending = 4; // one for each service, and one for this call
    readLogind(g);
    readGnome(g);
    readPlasma(g);
    g->finishOne();
}

void DesktopAwakeHolders::readLogind(const std::shared_ptr<Gathering> &g)
{
    // A disconnected bus counts as an empty answer.
    if (!system_.isConnected())
        return g->finishOne();
    asyncCall(
        system_,
        quietCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                  QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")),
        this,
        [this, g](const QDBusMessage &reply) {
            // Each entry must be what, who, why, mode, uid, pid; a reply of any other shape counts
            // as unreadable.
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("a(ssssuu)")) {
                const auto list = reply.arguments().constFirst().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString what, who, why, mode;
                    uint uid = 0, pid = 0;
                    list.beginStructure();
                    list >> what >> who >> why >> mode >> uid >> pid;
                    list.endStructure();
                    // Delay locks only postpone a sleep; shutdown-only locks do not keep it awake.
                    const QStringList kinds = what.split(u':');
                    // what is ":"-separated, e.g. "sleep:idle" gives sleep and idle, while
                    // "shutdown" alone gives 0 and is skipped.
                    const int flags = (kinds.contains(u"sleep") ? AwakeHolder::sleep : 0)
                                      | (kinds.contains(u"idle") ? AwakeHolder::idle : 0)
                                      | (kinds.contains(u"handle-lid-switch") ? AwakeHolder::lid : 0);
                    if (mode != u"block" || flags == 0)
                        continue;
                    // The pid finds our own lock whatever name it was taken under; otherwise the
                    // name decides.
                    const bool ours = qint64(pid) == ourPid_ || isOurName(who);
                    g->holders.append({ours ? ourName : who, why, flags, ours, AwakeHolder::logind});
                }
                list.endArray();
            } else if (!absent(reply)) {
                log_.warn(
                    QStringLiteral("logind"),
                    QStringLiteral("logind's inhibitor list could not be read (%1); leaving it out")
                        .arg(reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : reply.signature()));
            }
            // Each reply, read or not, releases exactly one count.
            g->finishOne();
        },
        timeoutMs);
}

void DesktopAwakeHolders::readGnome(const std::shared_ptr<Gathering> &g)
{
    if (!session_.isConnected())
        return g->finishOne();
    asyncCall(
        session_,
        quietCall(gnomeService, QStringLiteral("/org/gnome/SessionManager"), gnomeService,
                  QStringLiteral("GetInhibitors")),
        this,
        [this, g](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("ao")) {
                if (!absent(reply))
                    log_.warn(QStringLiteral("gnome"),
                              QStringLiteral("gnome-session's inhibitor list could not be read; leaving it out"));
                return g->finishOne();
            }
            // GetInhibitors gives only object paths; the details are asked of each path below.
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
            // Three questions per inhibitor; the entry is complete when all are answered.
            for (const QDBusObjectPath &path : paths) {
                // Shared because the three replies arrive independently and in any order.
                auto entry = std::make_shared<AwakeHolder>();
                auto remaining = std::make_shared<int>(3);
                auto flags = std::make_shared<uint>(0);
                // Raised before the finishOne at the end of this reply, so the gathering stays
                // open until every inhibitor is complete.
                ++g->pending;
                const auto answered = [g, entry, remaining, flags] {
                    // Only the third answer goes on.
                    if (--*remaining > 0)
                        return;
                    // Flag bit 4 becomes sleep and bit 8 idle, others are ignored; e.g. 12 gives
                    // both.
                    entry->what = ((*flags & 4) ? AwakeHolder::sleep : 0) | ((*flags & 8) ? AwakeHolder::idle : 0);
                    // Only the app id is known here, so ownership is by name alone.
                    entry->ours = isOurName(entry->who);
                    entry->sources = AwakeHolder::desktop;
                    if (entry->ours)
                        entry->who = ourName;
                    // An entry with neither bit is dropped but still releases its count.
                    if (entry->what != 0)
                        g->holders.append(*entry);
                    g->finishOne();
                };
                // A failed or oddly shaped reply gives an empty string, leaving who or why empty.
                const auto text = [](const QDBusMessage &m) {
                    return m.type() == QDBusMessage::ReplyMessage && m.arguments().size() == 1
                               ? m.arguments().constFirst().toString()
                               : QString();
                };
                asyncCall(
                    session_, quietCall(gnomeService, path.path(), gnomeInhibitor, QStringLiteral("GetAppId")), this,
                    [entry, answered, text](const QDBusMessage &m) {
                        entry->who = text(m);
                        answered();
                    },
                    timeoutMs);
                asyncCall(
                    session_, quietCall(gnomeService, path.path(), gnomeInhibitor, QStringLiteral("GetReason")), this,
                    [entry, answered, text](const QDBusMessage &m) {
                        entry->why = text(m);
                        answered();
                    },
                    timeoutMs);
                asyncCall(
                    session_, quietCall(gnomeService, path.path(), gnomeInhibitor, QStringLiteral("GetFlags")), this,
                    [flags, answered](const QDBusMessage &m) {
                        // A failed GetFlags leaves the flags 0, so that entry is dropped.
                        if (m.type() == QDBusMessage::ReplyMessage && m.arguments().size() == 1)
                            *flags = m.arguments().constFirst().toUInt();
                        answered();
                    },
                    timeoutMs);
            }
            // Releases the count of the GetInhibitors reply itself; with no paths this alone
            // closes GNOME's share.
            g->finishOne();
        },
        timeoutMs);
}

void DesktopAwakeHolders::readPlasma(const std::shared_ptr<Gathering> &g)
{
    if (!session_.isConnected())
        return g->finishOne();
    asyncCall(
        session_,
        quietCall(QStringLiteral("org.kde.Solid.PowerManagement"),
                  QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"), plasmaService,
                  QStringLiteral("ListInhibitions")),
        this,
        [this, g](const QDBusMessage &reply) {
            // Each entry is who and why only.
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("a(ss)")) {
                const auto list = reply.arguments().constFirst().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString who, why;
                    list.beginStructure();
                    list >> who >> why;
                    list.endStructure();
                    const bool ours = isOurName(who);
                    // The list names no kinds, so every inhibition counts as holding off sleep.
                    g->holders.append({ours ? ourName : who, why, AwakeHolder::sleep, ours, AwakeHolder::desktop});
                }
                list.endArray();
            } else if (!absent(reply)) {
                log_.warn(QStringLiteral("plasma"),
                          QStringLiteral("Plasma's inhibition list could not be read; leaving it out"));
            }
            g->finishOne();
        },
        timeoutMs);
}
