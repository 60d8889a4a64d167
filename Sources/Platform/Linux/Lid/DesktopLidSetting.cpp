#include "DesktopLidSetting.h"

#include "KConfigText.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

#include <optional>

Q_LOGGING_CATEGORY(lcDesktopLid, "com.tarnwick.quillmoth.lid.desktop", QtInfoMsg)

namespace {
// The power managers are local and answer at once; a hung one must not hold the lid queue.
constexpr int callTimeoutMs = 2000;

const QString plasmaService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString plasmaPath = QStringLiteral("/org/kde/Solid/PowerManagement");
const QString xfpmService = QStringLiteral("org.xfce.PowerManager");
const QString xfconfService = QStringLiteral("org.xfce.Xfconf");
const QString xfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString xfpmChannel = QStringLiteral("xfce4-power-manager");
const QStringList xfpmLidProperties = {QStringLiteral("/xfce4-power-manager/lid-action-on-ac"),
                                       QStringLiteral("/xfce4-power-manager/lid-action-on-battery")};
// xfce4-power-manager's own default lid action (lock the screen); it ignores a property being
// removed until it restarts, so an absent property is first set back to this.
constexpr uint xfpmDefaultLidAction = 3;

const QString plasma5File = QStringLiteral("powermanagementprofilesrc");
const QString plasma6File = QStringLiteral("powerdevilrc");

QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

QDBusMessage xfconf(const QDBusConnection &bus, const QString &method, const QVariantList &args)
{
    return call(bus, xfconfService, xfconfPath, xfconfService, method, args);
}

QString describe(const QDBusMessage &reply) { return reply.errorName() + QStringLiteral(": ") + reply.errorMessage(); }

// The typed value of an xfconf property, as text, and back. Only the plain types a lid action
// can have are kept; anything else is not ours to guess at.
std::optional<QJsonObject> encodeValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UInt:
        return QJsonObject{{"type", "u"}, {"value", QString::number(value.toUInt())}};
    case QMetaType::Int:
        return QJsonObject{{"type", "i"}, {"value", QString::number(value.toInt())}};
    case QMetaType::Bool:
        return QJsonObject{{"type", "b"}, {"value", value.toBool() ? "true" : "false"}};
    case QMetaType::QString:
        return QJsonObject{{"type", "s"}, {"value", value.toString()}};
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> decodeValue(const QJsonObject &object)
{
    const QString type = object.value("type").toString();
    const QString text = object.value("value").toString();
    bool ok = true;
    QVariant value;
    if (type == u"u")
        value = text.toUInt(&ok);
    else if (type == u"i")
        value = text.toInt(&ok);
    else if (type == u"b")
        value = text == u"true";
    else if (type == u"s")
        value = text;
    else
        return std::nullopt;
    if (!ok)
        return std::nullopt;
    return value;
}

QJsonArray toJson(const KConfigText::GroupPath &group)
{
    QJsonArray result;
    for (const QByteArray &name : group)
        result << QString::fromUtf8(name);
    return result;
}

KConfigText::GroupPath fromJson(const QJsonArray &array)
{
    KConfigText::GroupPath result;
    for (const QJsonValue &name : array)
        result << name.toString().toUtf8();
    return result;
}

// Read-only as the user meant it: no write permission for us, or none for the owner (checked
// from the mode bits too, so that a file made read-only stays so for a program run as root).
bool isReadOnly(const QFileInfo &info) { return !info.isWritable() || !(info.permissions() & QFile::WriteOwner); }

bool writeFile(const QString &path, const QByteArray &contents, QString *why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
} // namespace

DesktopLidSetting::DesktopLidSetting(QDBusConnection systemBus, QDBusConnection sessionBus, QString configHome,
                                     QString stateFile)
    : system_(std::move(systemBus)), session_(std::move(sessionBus)), configHome_(std::move(configHome)),
      stateFile_(std::move(stateFile)), log_(lcDesktopLid)
{}

QString DesktopLidSetting::defaultConfigHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(env) ? env : QDir::homePath() + QStringLiteral("/.config");
}

QString DesktopLidSetting::defaultStateFile()
{
    const QString env = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(env) ? env : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quillmoth/desktop-lid.json");
}

DesktopLidSetting::Desktop DesktopLidSetting::detect() const
{
    bool plasma = false;
    bool xfce = false;
    const QDBusMessage reply =
        call(system_, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        const auto list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            if (!what.split(u':').contains(u"handle-lid-switch"))
                continue;
            plasma = plasma || who == u"PowerDevil";
            xfce = xfce || who == u"xfce4-power-manager";
        }
        list.endArray();
    }
    if (!plasma && !xfce && session_.interface()) {
        plasma = session_.interface()->isServiceRegistered(plasmaService);
        xfce = session_.interface()->isServiceRegistered(xfpmService);
    }
    if (plasma) {
        const QString version = qEnvironmentVariable("KDE_SESSION_VERSION");
        if (version == u"5")
            return Desktop::plasma5;
        if (version.isEmpty() && !QFileInfo::exists(configHome_ + u'/' + plasma6File)
            && QFileInfo::exists(configHome_ + u'/' + plasma5File))
            return Desktop::plasma5;
        return Desktop::plasma6;
    }
    return xfce ? Desktop::xfce : Desktop::logindOnly;
}

bool DesktopLidSetting::owesRestore() const { return QFileInfo::exists(stateFile_); }

bool DesktopLidSetting::writeState(const QJsonObject &state, QString *why) const
{
    if (!QDir().mkpath(QFileInfo(stateFile_).absolutePath())) {
        *why = QStringLiteral("cannot create the folder of %1").arg(stateFile_);
        return false;
    }
    return writeFile(stateFile_, QJsonDocument(state).toJson(), why);
}

bool DesktopLidSetting::apply(QString *why)
{
    if (owesRestore() && !restore(why))
        return false; // an earlier change is still out: never record over it
    const Desktop desktop = detect();
    switch (desktop) {
    case Desktop::logindOnly:
        return true;
    case Desktop::plasma5:
    case Desktop::plasma6:
        return applyPlasma(desktop, why);
    case Desktop::xfce:
        return applyXfce(why);
    }
    return true;
}

bool DesktopLidSetting::restore(QString *why)
{
    QFile file(stateFile_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(stateFile_);
        return false;
    }
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    bool done = false;
    const QString kind = state.value("kind").toString();
    if (kind == u"plasma") {
        done = restorePlasma(state, why);
    } else if (kind == u"xfconf") {
        done = restoreXfce(state, why);
    } else {
        // Not something this program wrote: there is nothing it can put back.
        log_.warn(QStringLiteral("state"), QStringLiteral("%1 is unreadable; dropping it").arg(stateFile_));
        done = true;
    }
    if (done)
        QFile::remove(stateFile_);
    return done;
}

// KDE Plasma

bool DesktopLidSetting::applyPlasma(Desktop desktop, QString *why)
{
    const bool six = desktop == Desktop::plasma6;
    const QString path = configHome_ + u'/' + (six ? plasma6File : plasma5File);
    const QByteArray key = six ? "LidAction" : "lidAction";

    QFileInfo info(path);
    const bool existed = info.exists();
    // Plasma 6 writes no defaults, so its file may well be absent: it is created and removed
    // again on restore. Plasma 5.27 always writes its profiles; without them there is nothing
    // sure to change.
    if (!existed && !six) {
        *why = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    if (existed && isReadOnly(info)) {
        *why = QStringLiteral("%1 is read-only").arg(path);
        return false;
    }
    QByteArray original;
    if (existed) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        original = file.readAll();
    }
    auto config = KConfigText::parse(original);
    if (!config) {
        *why = QStringLiteral("%1 is not a KDE configuration file").arg(path);
        return false;
    }

    if (config->hasImmutableGroups()) {
        *why = QStringLiteral("%1 is locked by the administrator ([$i])").arg(path);
        return false;
    }

    QList<KConfigText::GroupPath> targets;
    if (six) {
        for (const char *profile : {"AC", "Battery", "LowBattery"})
            targets << KConfigText::GroupPath{profile, "SuspendAndShutdown"};
    } else {
        // Every profile and every activity's own settings; a profile without this group
        // already does nothing with the lid.
        for (const auto &group : config->groups())
            if (group.last() == "HandleButtonEvents")
                targets << group;
    }
    QJsonArray entries;
    for (const auto &group : std::as_const(targets)) {
        const auto line = config->entryLine(group, key);
        QJsonObject entry{{"group", toJson(group)}, {"groupAdded", !config->hasGroup(group)}};
        if (line)
            entry.insert("line", QString::fromUtf8(*line));
        entries << entry;
        config->setEntry(group, key, "0");
    }
    const QByteArray changed = config->text();
    if (changed == original)
        return reloadPlasma(why);

    if (isReadOnly(QFileInfo(info.absolutePath()))) {
        *why = QStringLiteral("the folder of %1 is read-only").arg(path);
        return false;
    }
    const QJsonObject state{{"kind", "plasma"},
                            {"file", path},
                            {"key", QString::fromLatin1(key)},
                            {"existed", existed},
                            {"original", QString::fromLatin1(original.toBase64())},
                            {"written", QString::fromLatin1(changed.toBase64())},
                            {"entries", entries}};
    if (!writeState(state, why))
        return false;
    if (!writeFile(path, changed, why)) {
        QFile::remove(stateFile_);
        return false;
    }
    if (!reloadPlasma(why)) {
        QString ignored;
        restore(&ignored);
        return false;
    }
    return true;
}

bool DesktopLidSetting::restorePlasma(const QJsonObject &state, QString *why)
{
    const QString path = state.value("file").toString();
    const QByteArray original = QByteArray::fromBase64(state.value("original").toString().toLatin1());
    const QByteArray written = QByteArray::fromBase64(state.value("written").toString().toLatin1());
    const bool existed = state.value("existed").toBool();

    QFile file(path);
    QByteArray current;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        current = file.readAll();
        file.close();
    } else {
        // Removed since: the user's settings are gone, and nothing of ours is left either.
        return true;
    }

    bool ok = true;
    if (current == written) {
        // Untouched since our change: the file goes back to exactly what it was.
        if (existed)
            ok = writeFile(path, original, why);
        else if (!file.remove()) {
            *why = QStringLiteral("cannot remove %1").arg(path);
            ok = false;
        }
    } else {
        // Changed by someone else since: put back only our key, leaving their changes.
        auto config = KConfigText::parse(current);
        if (!config) {
            log_.warn(QStringLiteral("plasma-changed"),
                      QStringLiteral("%1 is no longer a KDE configuration file; leaving it").arg(path));
            return true;
        }
        const QByteArray key = state.value("key").toString().toLatin1();
        for (const QJsonValue &value : state.value("entries").toArray()) {
            const QJsonObject entry = value.toObject();
            const auto group = fromJson(entry.value("group").toArray());
            if (entry.contains("line")) {
                config->setEntryLine(group, key, entry.value("line").toString().toUtf8());
            } else {
                config->removeEntry(group, key);
                if (entry.value("groupAdded").toBool())
                    config->removeGroupIfEmpty(group);
            }
        }
        ok = writeFile(path, config->text(), why);
    }
    if (ok) {
        QString ignored;
        reloadPlasma(&ignored); // PowerDevil may be gone with the session; the file is what counts
    }
    return ok;
}

bool DesktopLidSetting::reloadPlasma(QString *why) const
{
    const QDBusMessage reply =
        call(session_, plasmaService, plasmaPath, plasmaService, QStringLiteral("refreshStatus"));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *why = QStringLiteral("PowerDevil did not reload its settings (%1)").arg(describe(reply));
        return false;
    }
    return true;
}

// Xfce

bool DesktopLidSetting::applyXfce(QString *why)
{
    QJsonArray properties;
    for (const QString &property : xfpmLidProperties) {
        const QDBusMessage exists = xfconf(session_, QStringLiteral("PropertyExists"), {xfpmChannel, property});
        if (exists.type() != QDBusMessage::ReplyMessage || exists.arguments().size() != 1) {
            *why = QStringLiteral("xfconf did not answer (%1)").arg(describe(exists));
            return false;
        }
        QJsonObject entry{{"name", property}, {"existed", exists.arguments().constFirst().toBool()}};
        if (entry.value("existed").toBool()) {
            const QDBusMessage get = xfconf(session_, QStringLiteral("GetProperty"), {xfpmChannel, property});
            const auto value = get.type() == QDBusMessage::ReplyMessage && get.arguments().size() == 1
                                   ? encodeValue(get.arguments().constFirst().value<QDBusVariant>().variant())
                                   : std::nullopt;
            if (!value) {
                *why = QStringLiteral("xfconf's %1 has no value this program can put back").arg(property);
                return false;
            }
            entry.insert("value", *value);
        }
        properties << entry;
    }
    if (!writeState(QJsonObject{{"kind", "xfconf"}, {"channel", xfpmChannel}, {"properties", properties}}, why))
        return false;
    for (const QString &property : xfpmLidProperties) {
        const QDBusMessage set = xfconf(session_, QStringLiteral("SetProperty"),
                                        {xfpmChannel, property, QVariant::fromValue(QDBusVariant(uint(0)))});
        if (set.type() != QDBusMessage::ReplyMessage) {
            *why = QStringLiteral("xfconf did not set %1 (%2)").arg(property, describe(set));
            QString ignored;
            restore(&ignored);
            return false;
        }
    }
    return true;
}

bool DesktopLidSetting::restoreXfce(const QJsonObject &state, QString *why)
{
    const QString channel = state.value("channel").toString();
    bool ok = true;
    for (const QJsonValue &value : state.value("properties").toArray()) {
        const QJsonObject entry = value.toObject();
        const QString property = entry.value("name").toString();
        QDBusMessage reply;
        if (entry.value("existed").toBool()) {
            const auto original = decodeValue(entry.value("value").toObject());
            if (!original)
                continue; // never written by this program: nothing sure to put back
            reply = xfconf(session_, QStringLiteral("SetProperty"),
                           {channel, property, QVariant::fromValue(QDBusVariant(*original))});
        } else {
            reply = xfconf(session_, QStringLiteral("SetProperty"),
                           {channel, property, QVariant::fromValue(QDBusVariant(xfpmDefaultLidAction))});
            if (reply.type() == QDBusMessage::ReplyMessage)
                reply = xfconf(session_, QStringLiteral("ResetProperty"), {channel, property, false});
        }
        if (reply.type() != QDBusMessage::ReplyMessage) {
            *why = QStringLiteral("xfconf did not restore %1 (%2)").arg(property, describe(reply));
            ok = false;
        }
    }
    return ok;
}
