#include "Translations.h"

#include "Platform/Linux/Desktop/DesktopKeyNames.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(translationsLog, "com.tarnwick.quillmoth.translations", QtInfoMsg)

void installTranslations(QCoreApplication &app)
{
    // QLocale() follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG; the first of the user's
    // languages that has a catalogue is used.
    const QLocale locale;
    auto *qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    auto *own = new QTranslator(&app);
    if (own->load(locale, QStringLiteral("quillmoth"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        QCoreApplication::installTranslator(own);
        qCDebug(translationsLog) << "catalogue" << own->language();
    } else {
        qCDebug(translationsLog) << "no catalogue for" << locale.uiLanguages();
    }
    // Shortcut hints name the logo key as this desktop does (installed last, so consulted
    // before Qt's catalogue).
    QCoreApplication::installTranslator(new DesktopKeyNames(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), &app));
}
