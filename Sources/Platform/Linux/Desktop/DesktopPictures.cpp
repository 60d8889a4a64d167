/*
 * Works out the picture on each screen's desktop from the running desktop's own settings, behind
 * the DesktopPictureLookup interface. pictures() picks a reader from XDG_CURRENT_DESKTOP: KDE's
 * appletsrc, Xfce's xfconf channel, or GNOME's GSettings, where a background XML list is resolved
 * by gnomeXmlPicture. It falls back to ~/.fehbg when that reader yields no picture. Every settings
 * file is opened through openRegularFile, each reader gives URLs per screen with empty ones where
 * nothing is known, and all warnings go through one shared LogOnce.
 */
#include "Platform/Linux/Desktop/DesktopPictures.h"

#include "Engine/LogOnce.h"

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QScreen>
#include <QXmlStreamReader>

#include <sys/stat.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPictures, "com.tarnwick.quillmoth.wallpaper")

namespace {

LogOnce &pictureLog()
{
    static LogOnce once(lcPictures);
    return once;
}

QUrl fileUrl(const QString &pathOrUri)
{
    if (pathOrUri.isEmpty())
        return {};
    if (pathOrUri.startsWith(u'/'))
        return QUrl::fromLocalFile(QDir::cleanPath(pathOrUri));
    const QUrl url(pathOrUri);
    return url.isLocalFile() ? url : QUrl();
}

// The same picture for `count` screens.
QList<QUrl> repeated(const QUrl &url, int count) { return QList<QUrl>(count, url); }

QString gsettingsString(GSettings *settings, const char *key)
{
    // g_settings_get_string hands back a newly allocated string owned by the caller, so it is
    // copied into the QString before being freed.
    gchar *value = g_settings_get_string(settings, key);
    QString result = QString::fromUtf8(value);
    g_free(value);
    return result;
}

// Accepts a null schema, so a lookup result can be passed without its own check.
bool hasKey(GSettingsSchema *schema, const char *key) { return schema && g_settings_schema_has_key(schema, key); }

// A Plasma wallpaper package: the largest picture of contents/images.
QUrl packagePicture(const QString &folder)
{
    QDir images(folder + QStringLiteral("/contents/images"));
    QString best;
    // Starting below zero lets a file without a size prefix (area 0) still be chosen when nothing
    // better exists; on a tie the file listed first is kept.
    qint64 bestArea = -1;
    for (const QFileInfo &f : images.entryInfoList(QDir::Files)) {
        static const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)"));
        const auto m = size.match(f.fileName());
        // The size comes from the leading "WxH" of the file name: "3840x2160.jpg" scores 8294400
        // and beats "1920x1080.png" at 2073600.
        const qint64 area = m.hasMatch() ? m.captured(1).toLongLong() * m.captured(2).toLongLong() : 0;
        if (area > bestArea) {
            bestArea = area;
            best = f.absoluteFilePath();
        }
    }
    return best.isEmpty() ? QUrl() : QUrl::fromLocalFile(best);
}

// Minimal KConfig reading: "[a][b]" group headers and key=value lines; escapes are not needed
// for the keys read here.
QMap<QString, QMap<QString, QString>> readKConfig(const QString &path)
{
    // Group keys are whole header lines with their brackets, so "[Containments][7][Wallpaper]" is
    // one key. Lines before any header land under the empty group, and an unopenable file gives an
    // empty map.
    QMap<QString, QMap<QString, QString>> groups;
    QFile file;
    if (!DesktopPictures::openRegularFile(file, path))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group = line;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Only a line with a key before its "=" counts; a key repeated in one group keeps its last
        // value.
        if (eq > 0)
            groups[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

} // namespace

DesktopPictures::Environment DesktopPictures::Environment::current()
{
    Environment e;
    e.desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // HOME falls back to Qt's home path when unset, and an unset or empty XDG_CONFIG_HOME becomes
    // HOME/.config.
    e.home = qEnvironmentVariable("HOME", QDir::homePath());
    e.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (e.configHome.isEmpty())
        e.configHome = e.home + QStringLiteral("/.config");
    return e;
}

DesktopPictures::DesktopPictures(Environment environment) : env_(std::move(environment)) {}

QList<QUrl> DesktopPictures::pictures(const QStringList &screens)
{
    // Each colon-separated name is compared case-insensitively. KDE is tested first, then Xfce,
    // then the GNOME family, whatever their order in the variable.
    const QStringList desktops = env_.desktop.toLower().split(u':', Qt::SkipEmptyParts);
    const int n = int(screens.size());
    QList<QUrl> result;
    if (desktops.contains(QLatin1String("kde"))) {
        result = kde(env_.configHome + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"),
                     env_.configHome + QStringLiteral("/kactivitymanagerdrc"), n);
    } else if (desktops.contains(QLatin1String("xfce"))) {
        result = xfce(env_.configHome + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"), screens);
    } else if (desktops.contains(QLatin1String("gnome")) || desktops.contains(QLatin1String("unity"))
               || desktops.contains(QLatin1String("budgie"))) {
        // GNOME has one picture for all screens: its first URL repeated n times, or empty URLs
        // when gnome() returned nothing.
        result = repeated(gnome().value(0), n);
    }
    // ~/.fehbg is read only when every URL is empty; a GNOME "none" setting yields one empty URL
    // and so ends up here too.
    const bool found = std::any_of(result.cbegin(), result.cend(), [](const QUrl &u) { return !u.isEmpty(); });
    if (!found)
        result = feh(env_.home + QStringLiteral("/.fehbg"), n);
    // Pads with empty URLs or trims, so the answer always has one entry per screen name.
    result.resize(n);
    return result;
}

QList<QUrl> DesktopPictures::gnome()
{
    // The default schema source is null when no schemas are installed; the lookups below search it
    // recursively.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return {};
    GSettingsSchema *background = g_settings_schema_source_lookup(source, "org.gnome.desktop.background", TRUE);
    if (!hasKey(background, "picture-uri")) {
        if (background)
            g_settings_schema_unref(background);
        pictureLog().warn(QStringLiteral("gnome schema"),
                          QStringLiteral("The GNOME background settings are not installed; no desktop picture"));
        return {};
    }
    GSettings *bg = g_settings_new_full(background, nullptr, nullptr);
    bool dark = false;
    // The dark variant is considered only when the interface schema exists, has color-scheme, and
    // that is set to prefer-dark.
    if (GSettingsSchema *iface = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)) {
        if (hasKey(iface, "color-scheme")) {
            GSettings *interface = g_settings_new_full(iface, nullptr, nullptr);
            dark = gsettingsString(interface, "color-scheme") == QLatin1String("prefer-dark");
            g_object_unref(interface);
        }
        g_settings_schema_unref(iface);
    }
    QString uri = gsettingsString(bg, "picture-uri");
    // picture-uri-dark replaces the light URI only when the schema has the key and its value is
    // non-empty.
    if (dark && hasKey(background, "picture-uri-dark")) {
        const QString darkUri = gsettingsString(bg, "picture-uri-dark");
        if (!darkUri.isEmpty())
            uri = darkUri;
    }
    const bool none =
        hasKey(background, "picture-options") && gsettingsString(bg, "picture-options") == QLatin1String("none");
    // The settings objects and schemas are released before any of the returns below.
    g_object_unref(bg);
    g_settings_schema_unref(background);
    if (none)
        return {QUrl()};
    const QUrl url = fileUrl(uri);
    if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // The primary screen's size is scaled to device pixels: 1280x720 at ratio 2 gives
        // 2560x1440. Without a screen, 1920x1080 is assumed.
        const QSize display = screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
        return {gnomeXmlPicture(url.toLocalFile(), display, QDateTime::currentDateTime())};
    }
    return {url};
}

namespace {
// One <file> of a GNOME background list: a plain path, or sizes of the same picture.
struct XmlFile
{
    QString plain;
    QList<QPair<QSize, QString>> sizes;

    QString nearest(const QSize &display) const
    {
        if (sizes.isEmpty())
            return plain;
        // The distance is the width difference plus the height difference. For a 2560x1440
        // display, 1920x1080 scores 1000 and 3840x2160 scores 2000, so the smaller wins; on a tie
        // the earlier size is kept.
        const auto distance = [&](const QSize &s) {
            return qAbs(s.width() - display.width()) + qAbs(s.height() - display.height());
        };
        auto best = sizes.cbegin();
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            if (distance(it->first) < distance(best->first))
                best = it;
        return best->second;
    }
};

XmlFile readXmlFile(QXmlStreamReader &xml)
{
    XmlFile file;
    while (xml.readNext() != QXmlStreamReader::Invalid && !(xml.isEndElement() && xml.name() == u"file")) {
        if (xml.isStartElement() && xml.name() == u"size") {
            const QSize size(xml.attributes().value(QLatin1String("width")).toInt(),
                             xml.attributes().value(QLatin1String("height")).toInt());
            file.sizes.append({size, xml.readElementText().trimmed()});
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            file.plain += xml.text().toString().trimmed();
        }
    }
    return file;
}
} // namespace

QUrl DesktopPictures::gnomeXmlPicture(const QString &xmlPath, const QSize &display, const QDateTime &now)
{
    QFile f(xmlPath);
    if (!f.open(QIODevice::ReadOnly)) {
        pictureLog().warn(QStringLiteral("gnome xml open"), QStringLiteral("Could not read %1").arg(xmlPath));
        return {};
    }
    // The slides in order: how long each shows and its picture (a transition shows its "from"
    // picture for its first half and its "to" picture after).
    struct Slide
    {
        double seconds;
        XmlFile picture;
    };
    QList<Slide> slides;
    QMap<QString, int> start;
    QXmlStreamReader xml(&f);
    QString inside; // "static", "transition" or "starttime"
    double duration = 0;
    XmlFile from, to, single;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            // Each new static, transition or starttime element clears the duration and pictures of
            // the one before, so nothing left over reaches the next slide.
            if (name == u"static" || name == u"transition" || name == u"starttime") {
                inside = name;
                duration = 0;
                from = to = single = XmlFile();
            } else if (inside == u"starttime") {
                // The starttime children (year, month, day, hour, minute, second) are kept as
                // integers under their tag names.
                start.insert(name, xml.readElementText().trimmed().toInt());
            } else if (name == u"duration") {
                duration = xml.readElementText().trimmed().toDouble();
            } else if (name == u"file") {
                single = readXmlFile(xml);
            } else if (name == u"from") {
                from.plain = xml.readElementText().trimmed();
            } else if (name == u"to") {
                to.plain = xml.readElementText().trimmed();
            }
        } else if (xml.isEndElement()) {
            const QString name = xml.name().toString();
            if (name == u"static") {
                // Slides are appended as their elements close, so each takes the duration and
                // pictures read since it opened.
                slides.append({duration, single});
            } else if (name == u"transition") {
                slides.append({duration / 2, from});
                slides.append({duration / 2, to});
            }
            if (name == inside)
                inside.clear();
        }
    }
    if (xml.hasError() || slides.isEmpty()) {
        pictureLog().warn(QStringLiteral("gnome xml"),
                          QStringLiteral("Could not read the background list %1: %2")
                              .arg(xmlPath, xml.hasError() ? xml.errorString() : QStringLiteral("no pictures")));
        return {};
    }
    double total = 0;
    // Negative durations count as zero in the length of the cycle.
    for (const Slide &slide : slides)
        total += std::max(0.0, slide.seconds);
    // Missing start fields default to midnight of 1 January 2000; an invalid date puts the
    // position at 0, the first slide.
    const QDateTime begin(QDate(start.value(QStringLiteral("year"), 2000), start.value(QStringLiteral("month"), 1),
                                start.value(QStringLiteral("day"), 1)),
                          QTime(start.value(QStringLiteral("hour")), start.value(QStringLiteral("minute")),
                                start.value(QStringLiteral("second"))));
    // The position is the seconds since the start modulo the cycle length, and a start in the
    // future counts as 0. Example: slides of 10, 5 and 5 s make a 20 s cycle. At 54 s after the
    // start the position is 14, which skips the 10 s slide and lands 4 s into the second.
    double at = total > 0 && begin.isValid() ? std::fmod(std::max<qint64>(0, begin.secsTo(now)), total) : 0;
    const Slide *current = &slides.constFirst();
    for (const Slide &slide : slides) {
        current = &slide;
        if (at < slide.seconds)
            break;
        at -= std::max(0.0, slide.seconds);
    }
    return fileUrl(current->picture.nearest(display));
}

QList<QUrl> DesktopPictures::kde(const QString &appletsrc, const QString &activitiesrc, int screenCount)
{
    const auto groups = readKConfig(appletsrc);
    const QString activity =
        readKConfig(activitiesrc).value(QStringLiteral("[main]")).value(QStringLiteral("currentActivity"));
    // Only top-level containment groups match; their subgroups, such as
    // "[Containments][3][Wallpaper]…", carry more brackets and are skipped.
    static const QRegularExpression containment(QStringLiteral("^\\[Containments\\]\\[(\\d+)\\]$"));
    QList<QUrl> result(screenCount);
    QList<bool> fromActivity(screenCount, false);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const auto m = containment.match(it.key());
        if (!m.hasMatch())
            continue;
        const auto &c = it.value();
        bool ok = false;
        // A containment whose lastScreen is not a number in 0..screenCount-1 belongs to none of
        // the screens asked about.
        const int screen = c.value(QStringLiteral("lastScreen")).toInt(&ok);
        if (!ok || screen < 0 || screen >= screenCount)
            continue;
        // A containment that names no plugin counts as org.kde.image. Any other plugin, or a
        // missing General group for it, gives no picture.
        const QString plugin = c.value(QStringLiteral("wallpaperplugin"), QStringLiteral("org.kde.image"));
        const QString imageGroup = it.key() + QStringLiteral("[Wallpaper][") + plugin + QStringLiteral("][General]");
        if (plugin != QLatin1String("org.kde.image") || !groups.contains(imageGroup))
            continue;
        const bool current = !activity.isEmpty() && c.value(QStringLiteral("activityId")) == activity;
        // QMap visits keys in string order, so "[Containments][10]" comes before
        // "[Containments][2]". Once a containment of the current activity has filled a slot, later
        // ones never replace it.
        if (!result[screen].isEmpty() && (fromActivity[screen] || !current))
            continue; // the first containment of the screen, or the current activity's
        QUrl url = fileUrl(groups[imageGroup].value(QStringLiteral("Image")));
        // An Image that names a folder is a wallpaper package and resolves to its largest picture.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            url = packagePicture(url.toLocalFile());
        // An unusable Image leaves the slot free for a later containment.
        if (!url.isEmpty()) {
            result[screen] = url;
            fromActivity[screen] = current;
        }
    }
    return result;
}

bool DesktopPictures::openRegularFile(QFile &file, const QString &path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. O_CLOEXEC keeps
    // the descriptor out of child processes, and O_NOCTTY stops a terminal device from becoming
    // the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A missing or unreadable path fails quietly, without a warning.
    if (fd < 0)
        return false;
    struct stat st
    {};
    // Once QFile has taken the descriptor with AutoCloseHandle, it owns it; on any failure here
    // the descriptor is still unowned and is closed below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The key includes the path, so refusals of different paths are kept apart.
        pictureLog().warn(QStringLiteral("not-regular ") + path,
                          QStringLiteral("Not reading %1: it is not a regular file").arg(path));
        ::close(fd);
        return false;
    }
    return true;
}

QList<QUrl> DesktopPictures::xfce(const QString &channelFile, const QStringList &screens)
{
    QFile file;
    QHash<QString, QString> values; // "/backdrop/screen0/monitorX/workspace0/last-image" -> value
    if (openRegularFile(file, channelFile)) {
        QXmlStreamReader xml(&file);
        // The stack of property names now open. Each <property> is recorded under its full
        // slash-joined path, so a last-image nested in backdrop, screen0, monitorHDMI-1 and
        // workspace0 becomes "/backdrop/screen0/monitorHDMI-1/workspace0/last-image".
        QStringList path;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("property")) {
                path << xml.attributes().value(QLatin1String("name")).toString();
                values.insert(u'/' + path.join(u'/'), xml.attributes().value(QLatin1String("value")).toString());
            } else if (xml.isEndElement() && xml.name() == QLatin1String("property")) {
                path.removeLast();
            }
        }
        // Values read before a parse error are still used.
        if (xml.hasError())
            pictureLog().warn(QStringLiteral("xfce xml"),
                              QStringLiteral("Could not read %1: %2").arg(channelFile, xml.errorString()));
    }
    int workspace = 0;
    // In single-workspace mode the configured workspace's backdrop is used; otherwise workspace
    // 0's.
    if (values.value(QStringLiteral("/backdrop/single-workspace-mode")) == QLatin1String("true"))
        workspace = values.value(QStringLiteral("/backdrop/single-workspace-number")).toInt();
    const QUrl fallback = QUrl::fromLocalFile(QStringLiteral("/usr/share/backgrounds/xfce/xfce-shapes.svg"));
    QList<QUrl> result;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        QString name = screens[i];
        // The monitor is looked up by its name without spaces, then by its index (monitor0,
        // monitor1, …). A screen with neither gets the stock Xfce picture.
        name.remove(u' ');
        const QString tail = QStringLiteral("/workspace%1/last-image").arg(workspace);
        QString image = values.value(QStringLiteral("/backdrop/screen0/monitor") + name + tail);
        if (image.isEmpty())
            image = values.value(QStringLiteral("/backdrop/screen0/monitor%1").arg(i) + tail);
        result << (image.isEmpty() ? fallback : fileUrl(image));
    }
    return result;
}

QList<QUrl> DesktopPictures::feh(const QString &fehbg, int screenCount)
{
    QFile file;
    // An unreadable file gives one empty URL per screen.
    if (!openRegularFile(file, fehbg))
        return QList<QUrl>(screenCount);
    QString command;
    // Only the first line that runs feh, by its bare name or by a path ending in /feh, is used.
    // With no such line the command stays empty and every screen gets an empty URL.
    for (int line = 0; !file.atEnd(); ++line) {
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.startsWith(QLatin1String("feh ")) || text.contains(QLatin1String("/feh "))) {
            command = text;
            break;
        }
    }
    // Shell words: single quotes literal, '"'"' for a quote, backslash escapes outside quotes.
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        // The quote cases do not end the word, so '"'"' (close the single quote, a double-quoted
        // quote, reopen) joins into one word holding a single quote. An unclosed quote runs to the
        // end of the line.
        const QChar c = command[i];
        if (c == u'\'') {
            const qsizetype end = command.indexOf(u'\'', i + 1);
            word += command.mid(i + 1, (end < 0 ? command.size() : end) - i - 1);
            i = end < 0 ? command.size() : end;
            inWord = true;
        } else if (c == u'"') {
            const qsizetype end = command.indexOf(u'"', i + 1);
            word += command.mid(i + 1, (end < 0 ? command.size() : end) - i - 1);
            i = end < 0 ? command.size() : end;
            inWord = true;
        } else if (c == u'\\' && i + 1 < command.size()) {
            // A backslash takes the next character literally; a trailing backslash is kept as it
            // is by the last branch.
            word += command[++i];
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    QList<QUrl> files;
    // Word 0 is the program; of the rest only absolute paths count, which drops options such as
    // --bg-fill.
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (!words[i].startsWith(u'-') && words[i].startsWith(u'/'))
            files << QUrl::fromLocalFile(words[i]);
    }
    QList<QUrl> result(screenCount);
    // Screen i gets file i, and screens beyond the last file repeat it: two files on three screens
    // give a, b, b.
    for (int i = 0; i < screenCount && !files.isEmpty(); ++i)
        result[i] = files.value(i, files.last());
    return result;
}
