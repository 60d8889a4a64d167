#include "PlasmaLidStep.h"

#include "KConfigText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPlasmaLid, "com.tarnwick.quillmoth.lid.plasma", QtInfoMsg)

namespace {
const QString plasmaService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString plasmaPath = QStringLiteral("/org/kde/Solid/PowerManagement");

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
    for (const auto &name : array)
        result << name.toString().toUtf8();
    return result;
}

// Read-only as the user meant it: no write permission for us, or none for the owner (checked
// from the mode bits too, so that a file made read-only stays so for a program run as root).
bool isReadOnly(const QFileInfo &info) { return !info.isWritable() || !(info.permissions() & QFile::WriteOwner); }
} // namespace

QString PlasmaLidStep::fileName(Version version)
{
    return version == Version::plasma6 ? QStringLiteral("powerdevilrc") : QStringLiteral("powermanagementprofilesrc");
}

PlasmaLidStep::PlasmaLidStep(Version version, DesktopLidCalls &calls, QDBusConnection sessionBus, QString configHome,
                             const DesktopLidRecord &record)
    : version_(version), calls_(calls), session_(std::move(sessionBus)), configHome_(std::move(configHome)),
      record_(record), log_(lcPlasmaLid)
{}

std::optional<QByteArray> PlasmaLidStep::readFile(const QString &path, QString *why) const
{
    QFileInfo info(path);
    // Plasma 6 writes no defaults, so its file may well be absent: it is created and removed
    // again on restore. Plasma 5.27 always writes its profiles; without them there is nothing
    // sure to change.
    if (!info.exists()) {
        if (version_ == Version::plasma6)
            return QByteArray();
        *why = QStringLiteral("%1 does not exist").arg(path);
        return std::nullopt;
    }
    if (isReadOnly(info)) {
        *why = QStringLiteral("%1 is read-only").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    return file.readAll();
}

QJsonArray PlasmaLidStep::switchLidOff(KConfigText &config, const QByteArray &key) const
{
    QList<KConfigText::GroupPath> targets;
    if (version_ == Version::plasma6) {
        for (const char *profile : {"AC", "Battery", "LowBattery"})
            targets << KConfigText::GroupPath{profile, "SuspendAndShutdown"};
    } else {
        // Every profile and every activity's own settings; a profile without this group
        // already does nothing with the lid.
        for (const auto &group : config.groups())
            if (group.last() == "HandleButtonEvents")
                targets << group;
    }
    QJsonArray entries;
    for (const auto &group : std::as_const(targets)) {
        const auto line = config.entryLine(group, key);
        QJsonObject entry{{"group", toJson(group)}, {"groupAdded", !config.hasGroup(group)}};
        if (line)
            entry.insert("line", QString::fromUtf8(*line));
        entries << entry;
        config.setEntry(group, key, "0");
    }
    return entries;
}

void PlasmaLidStep::apply(Done done)
{
    const QString path = configHome_ + u'/' + fileName(version_);
    const QByteArray key = version_ == Version::plasma6 ? "LidAction" : "lidAction";
    auto fail = [&done](const QString &why) { done(false, why); };

    QString why;
    const auto original = readFile(path, &why);
    if (!original)
        return fail(why);
    auto config = KConfigText::parse(*original);
    if (!config)
        return fail(QStringLiteral("%1 is not a KDE configuration file").arg(path));
    if (config->hasImmutableGroups())
        return fail(QStringLiteral("%1 is locked by the administrator ([$i])").arg(path));
    const QJsonArray entries = switchLidOff(*config, key);
    const QByteArray changed = config->text();
    if (changed == *original)
        return reload(std::move(done)); // already "do nothing": nothing to record or put back

    if (isReadOnly(QFileInfo(QFileInfo(path).absolutePath())))
        return fail(QStringLiteral("the folder of %1 is read-only").arg(path));
    const QJsonObject record{{"kind", "plasma"},
                             {"file", path},
                             {"key", QString::fromLatin1(key)},
                             {"existed", QFileInfo::exists(path)},
                             {"original", QString::fromLatin1(original->toBase64())},
                             {"written", QString::fromLatin1(changed.toBase64())},
                             {"entries", entries}};
    if (!record_.write(record, &why))
        return fail(why);
    if (!writeFileAtomically(path, changed, &why)) {
        record_.remove();
        return fail(why);
    }
    reload([this, record, done = std::move(done)](bool ok, const QString &why) {
        if (!ok) {
            // PowerDevil would go on with the old action: take the file back at once.
            QString ignored;
            if (restoreFile(record, &ignored))
                record_.remove();
        }
        done(ok, why);
    });
}

void PlasmaLidStep::restore(const QJsonObject &record, Done done)
{
    QString why;
    if (!restoreFile(record, &why))
        return done(false, why);
    // PowerDevil may be gone with the session; the file is what counts.
    reload([done = std::move(done)](bool, const QString &) { done(true, {}); });
}

bool PlasmaLidStep::restoreFile(const QJsonObject &record, QString *why)
{
    const QString path = record.value("file").toString();
    const QByteArray original = QByteArray::fromBase64(record.value("original").toString().toLatin1());
    const QByteArray written = QByteArray::fromBase64(record.value("written").toString().toLatin1());
    const bool existed = record.value("existed").toBool();

    QFile file(path);
    if (!file.exists())
        return true; // removed since: the user's settings are gone, and nothing of ours is left either
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray current = file.readAll();
    file.close();

    if (current == written) {
        // Untouched since our change: the file goes back to exactly what it was.
        if (existed)
            return writeFileAtomically(path, original, why);
        if (!file.remove()) {
            *why = QStringLiteral("cannot remove %1").arg(path);
            return false;
        }
        return true;
    }
    // Changed by someone else since: put back only our key, leaving their changes.
    auto config = KConfigText::parse(current);
    if (!config) {
        log_.warn(QStringLiteral("plasma-changed"),
                  QStringLiteral("%1 is no longer a KDE configuration file; leaving it").arg(path));
        return true;
    }
    const QByteArray key = record.value("key").toString().toLatin1();
    for (const auto &value : record.value("entries").toArray()) {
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
    return writeFileAtomically(path, config->text(), why);
}

void PlasmaLidStep::reload(std::function<void(bool ok, const QString &why)> done)
{
    calls_.call(session_, plasmaService, plasmaPath, plasmaService, QStringLiteral("refreshStatus"), {},
                [done = std::move(done)](const QDBusMessage &reply) {
                    if (reply.type() == QDBusMessage::ErrorMessage)
                        done(false, QStringLiteral("PowerDevil did not reload its settings (%1)")
                                        .arg(DesktopLidCalls::describe(reply)));
                    else
                        done(true, {});
                });
}
