#include "DesktopKeyNames.h"

#include <cstring>

DesktopKeyNames::DesktopKeyNames(const QString &desktop, QObject *parent)
    : QTranslator(parent), logoKey_(logoKeyName(desktop))
{}

QString DesktopKeyNames::logoKeyName(const QString &desktop)
{
    const QStringList names = desktop.split(u':', Qt::SkipEmptyParts);
    if (names.contains(QStringLiteral("KDE"), Qt::CaseInsensitive))
        return QStringLiteral("Meta");
    return QStringLiteral("Super");
}

QString DesktopKeyNames::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Qt's own text for the modifier; every other text is left to the other catalogues.
    if (context && sourceText && std::strcmp(context, "QShortcut") == 0 && std::strcmp(sourceText, "Meta") == 0)
        return logoKey_;
    return {};
}
