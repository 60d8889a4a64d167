/*
 * Reads freedesktop desktop-entry files. parse() walks the lines of the [Desktop Entry] group and
 * takes Type, the best-matching Name, the first Icon and Exec, and the hiding flags. installed()
 * scans the folders in order and keeps the first file of each id. It leaves out entries that are
 * hidden, have no program or have no name, and sorts the rest by name with a locale-aware
 * collator. nameOf() resolves a single id through the standard applications locations.
 */
#include "DesktopEntries.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace DesktopEntries {

namespace {
// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr qint64 maxEntrySize = 1 << 16;

// Only the exact word "true" counts after trimming; "True" or "1" leave the entry shown.
bool isTrue(const QByteArray &value) { return value.trimmed() == "true"; }

// The program an Exec line runs: its first word, once an `env VAR=…` prefix is skipped.
QString executableOf(const QString &exec)
{
    // splitCommand honours quoting. For example, "env LANG=C /usr/bin/firefox %u" gives env,
    // LANG=C, /usr/bin/firefox, %u; skipping env and the assignments leaves "firefox". An empty
    // Exec gives an empty result.
    QStringList words = QProcess::splitCommand(exec);
    if (words.value(0) == QLatin1String("env")) {
        words.removeFirst();
        while (!words.isEmpty() && words.first().contains(u'='))
            words.removeFirst();
    }
    return QFileInfo(words.value(0)).fileName();
}
} // namespace

Entry parse(const QByteArray &text, const QStringList &languages)
{
    Entry entry;
    bool inMain = false;
    bool isApplication = false;
    // Ranks run from 0 to n-1 for the listed languages, n for the plain Name and n+1 for none yet.
    // With ("de_DE", "de"), Name ranks 2, Name[de] 1 and Name[de_DE] 0, so the most specific one
    // wins whatever the line order. A Name after Name[de] is ignored because 1 is not greater than
    // 2.
    int nameRank = languages.size() + 1; // lower is better; the plain Name ranks last
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Any other group header, such as a desktop action, ends the main group, so its keys
            // are skipped.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // equals <= 0 skips lines without '=' and lines that begin with it, which have no key.
        if (!inMain || line.startsWith('#') || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Type") {
            isApplication = value == "Application";
        } else if (key == "Name" && nameRank > languages.size()) {
            entry.name = QString::fromUtf8(value);
            nameRank = int(languages.size());
        } else if (key.startsWith("Name[") && key.endsWith(']')) {
            // mid(5, size-6) strips "Name[" and "]": "Name[de_DE]" gives "de_DE". Languages not in
            // the list rank -1 and are ignored.
            const qsizetype rank = languages.indexOf(QString::fromUtf8(key.mid(5, key.size() - 6)));
            if (rank >= 0 && rank < nameRank) {
                entry.name = QString::fromUtf8(value);
                nameRank = int(rank);
            }
        } else if (key == "Icon" && entry.icon.isEmpty()) {
            entry.icon = QString::fromUtf8(value);
        } else if (key == "Exec" && entry.executable.isEmpty()) {
            entry.executable = executableOf(QString::fromUtf8(value));
        } else if (key == "NoDisplay" || key == "Hidden") {
            entry.hidden = entry.hidden || isTrue(value);
        }
    }
    // A file without Type=Application is treated as hidden.
    entry.hidden = entry.hidden || !isApplication;
    return entry;
}

QStringList preferredLanguages()
{
    // "de_DE" and "de" for a German locale.
    const QString locale = QLocale().name();
    QStringList languages{locale};
    // A locale without a region, such as "C", yields only itself.
    if (const qsizetype underscore = locale.indexOf(u'_'); underscore > 0)
        languages << locale.left(underscore);
    return languages;
}

QList<Entry> installed(const QStringList &folders)
{
    const QStringList languages = preferredLanguages();
    QList<Entry> entries;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &info : files) {
            const QString id = info.fileName();
            // The id is recorded before the size, open and parse checks. As a result, an
            // unreadable, oversized or hidden entry in an earlier folder still hides a same-named
            // one in a later folder.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            QFile file(info.filePath());
            if (info.size() > maxEntrySize || !file.open(QIODevice::ReadOnly))
                continue;
            Entry entry = parse(file.read(maxEntrySize), languages);
            if (entry.hidden || entry.executable.isEmpty() || entry.name.isEmpty())
                continue;
            entry.id = id;
            entries.append(entry);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // std::sort is not stable, so entries with equal names end up in no fixed order.
    std::sort(entries.begin(), entries.end(),
              [&collator](const Entry &a, const Entry &b) { return collator.compare(a.name, b.name) < 0; });
    return entries;
}

QList<Entry> installed() { return installed(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)); }

QString nameOf(const QString &id)
{
    // Anything but a ".desktop" id is rejected before the file system is searched.
    if (!id.endsWith(QLatin1String(".desktop")))
        return {};
    QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id));
    // locate returns an empty path when no folder has the id, which gives an empty file name.
    if (file.fileName().isEmpty() || file.size() > maxEntrySize || !file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.read(maxEntrySize), preferredLanguages()).name;
}

} // namespace DesktopEntries
