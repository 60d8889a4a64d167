// The installed applications as the application picker lists them, read from desktop entries
// in a made-up set of XDG data directories.
#include "Platform/Linux/Apps/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Creates any missing parent folders first. Its QVERIFY failure returns from this helper only, and
// the test then fails at the comparison.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Builds a minimal Application entry whose Icon is the lowercased name, so "OBS Studio" expects
// the icon "obs studio".
QByteArray app(const QByteArray &name, const QByteArray &exec, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nIcon=" + name.toLower() + "\n"
           + extra;
}
} // namespace

class DesktopEntriesTest : public QObject
{
    Q_OBJECT
private slots:
    void installedApplications()
    {
        QTemporaryDir root;
        // XDG_DATA_HOME is searched before the XDG_DATA_DIRS folders, which are searched in order,
        // system then more.
        const QString home = root.filePath("home"), system = root.filePath("system"), more = root.filePath("more");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system + ':' + more));
        const auto put = [](const QString &dir, const QString &file, const QByteArray &text) {
            write(dir + "/applications/" + file, text);
        };
        // Of the system entries, only Blender and Kdenlive reach the list. The NoDisplay, Hidden,
        // Link-type and Exec-less entries are all left out.
        put(system, "blender.desktop", app("Blender", "blender %F"));
        put(system, "org.kde.kdenlive.desktop",
            app("Kdenlive", "env QT_SCALE_FACTOR=1 /usr/bin/kdenlive %U", "Name[de]=Kdenlive-Schnitt\n"));
        put(system, "helper.desktop", app("Helper", "helper", "NoDisplay=true\n"));
        put(system, "removed.desktop", app("Removed", "removed", "Hidden=true\n"));
        put(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n");
        put(system, "noexec.desktop", "[Desktop Entry]\nType=Application\nName=No Program\n");
        // The user's own entry hides the system's one of the same id; a later folder never
        // overrides an earlier one.
        put(home, "gimp.desktop", app("GIMP", "gimp", "Hidden=true\n"));
        put(system, "gimp.desktop", app("GIMP", "gimp-2.10"));
        put(system, "obs.desktop", app("OBS Studio", "obs"));
        put(more, "obs.desktop", app("Other OBS", "other-obs"));
        // Only the main group counts.
        put(more, "zed.desktop",
            app("zed", "zed") + "[Desktop Action new]\nName=A New Window\nExec=zed --new\nNoDisplay=true\n");
        // Binary bytes in an entry file must not stop the other entries from being read; this file
        // gives no row.
        write(more + "/applications/broken.desktop", QByteArray::fromHex("00ff") + " garbage");

        // The German locale makes Name[de] the chosen name, both for nameOf and in the list read
        // here. The C locale is set back afterwards.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        const QList<DesktopEntries::Entry> entries = DesktopEntries::installed();
        // The menu's name of a chosen application.
        QCOMPARE(DesktopEntries::nameOf("org.kde.kdenlive.desktop"), QStringLiteral("Kdenlive-Schnitt"));
        QCOMPARE(DesktopEntries::nameOf("missing.desktop"), QString());
        QLocale::setDefault(QLocale::c());
        QStringList seen;
        for (const auto &entry : entries)
            seen << entry.id + '|' + entry.name + '|' + entry.executable + '|' + entry.icon;
        // Kdenlive comes before obs.desktop although its id would sort after it, so the list is
        // not in id order.
        QCOMPARE(seen, (QStringList{
                           "blender.desktop|Blender|blender|blender",
                           "org.kde.kdenlive.desktop|Kdenlive-Schnitt|kdenlive|kdenlive",
                           "obs.desktop|OBS Studio|obs|obs studio",
                           "zed.desktop|zed|zed|zed",
                       }));
    }
};

QTEST_GUILESS_MAIN(DesktopEntriesTest)
#include "tst_desktopentries.moc"
