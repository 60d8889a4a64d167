/*
 * For desktops configured by file, suggests a binding line instead of registering. registerKey
 * only records the key as wanted and returns false, status reports each wanted key as unavailable,
 * and suggestion builds the line from the stored program path and desktop name.
 */
#include "ConfigLineHotKeys.h"

#include <QRegularExpression>

ConfigLineHotKeys::ConfigLineHotKeys(QString program, QString desktop, QObject *parent)
    : HotKeyRegistering(parent), program_(std::move(program)), desktop_(std::move(desktop))
{}

bool ConfigLineHotKeys::registerKey(HotKey key)
{
    if (!wanted_.contains(key)) {
        wanted_.insert(key);
        emit statusChanged();
    }
    return false;
}

void ConfigLineHotKeys::unregisterKey(HotKey key)
{
    if (wanted_.remove(key))
        emit statusChanged();
}

HotKeyStatus ConfigLineHotKeys::status(HotKey key) const
{
    return wanted_.contains(key) ? HotKeyStatus::unavailable : HotKeyStatus::off;
}

QString ConfigLineHotKeys::suggestion(HotKey key) const { return configLine(desktop_, program_, key); }

QString ConfigLineHotKeys::commandLine(const QString &program, HotKey key)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    QString path = program;
    // A path made only of safe characters stays bare; for example, /opt/q m becomes '/opt/q m',
    // and a quote inside, as in it's, becomes it'\''s.
    if (!plain.match(path).hasMatch()) {
        // Inside single quotes nothing is special but the quote itself, written as '\''.
        path.replace(u'\'', QStringLiteral("'\\''"));
        path = u'\'' + path + u'\'';
    }
    return path + (key == HotKey::lockScreen ? QStringLiteral(" lock") : QStringLiteral(" toggle"));
}

QString ConfigLineHotKeys::configLine(const QString &desktop, const QString &program, HotKey key)
{
    QString command = commandLine(program, key);
    const QChar letter = key == HotKey::lockScreen ? u'l' : u'k';
    if (desktop.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("bindsym Mod4+Ctrl+Mod1+%1 exec %2").arg(letter).arg(command);
    if (desktop.compare(QLatin1String("labwc"), Qt::CaseInsensitive) == 0) {
        // The command may contain quotes or ampersands, which must be entity-escaped inside the
        // XML attribute.
        QString escaped = command.toHtmlEscaped();
        return QStringLiteral("<keybind key=\"C-A-W-%1\"><action name=\"Execute\" command=\"%2\"/></keybind>")
            .arg(letter)
            .arg(escaped);
    }
    // On any other desktop the bare command is the suggestion.
    return command;
}
