#include "XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QString entryName = QStringLiteral("com.tarnwick.quillmoth.desktop");

// Quotes an Exec argument when it holds a reserved character; inside quotes `"`, "`", `$`
// and `\` are escaped with a backslash, and `%` is doubled as a field code escape.
QString execArgument(const QString &arg)
{
    QString escaped = arg;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : arg)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return escaped;
    QString quoted;
    for (QChar c : escaped) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The desktop entry format then escapes every backslash once more in a string value.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

XdgAutostart::XdgAutostart(QString program, QString configHome)
    : program_(std::move(program)), configHome_(std::move(configHome))
{}

QString XdgAutostart::entryPath() const
{
    QString home = configHome_;
    if (home.isEmpty())
        home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return home + QStringLiteral("/autostart/") + entryName;
}

QByteArray XdgAutostart::entryText(const QString &program)
{
    QByteArray text = "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Quillmoth\n"
                      "Comment=Keep the computer awake on request\n"
                      "Comment[de]=Den Computer auf Wunsch wach halten\n"
                      "Comment[fr]=Garder l’ordinateur éveillé à la demande\n";
    text += "Exec=" + execArgument(program).toUtf8() + "\n";
    text += "Icon=com.tarnwick.quillmoth\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

LoginItemService::Status XdgAutostart::status() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (const int eq = line.indexOf('='); inMainGroup && eq > 0) {
            // Hidden=true removes the entry; GNOME's switch for it sets its own key to false.
            const QByteArray key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
            if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
                return Status::notRegistered;
        }
    }
    return Status::enabled;
}

bool XdgAutostart::registerApp(QString *error)
{
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Couldn't create the folder %1").arg(folder);
        return false;
    }
    // Written whole and renamed into place, so a reader never sees half an entry.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(program_)) < 0 || !file.commit()) {
        *error = QStringLiteral("Couldn't write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool XdgAutostart::unregisterApp(QString *error)
{
    QFile file(entryPath());
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("Couldn't remove %1: %2").arg(file.fileName(), file.errorString());
    return false;
}
