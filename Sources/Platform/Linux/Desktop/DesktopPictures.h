#pragma once

#include "Lock/DesktopPictureLookup.h"

#include <QDateTime>
#include <QSize>
#include <QString>

class QFile;

// The desktop picture of each display, read from the running desktop's own settings:
//   GNOME (and desktops on its settings): GSettings org.gnome.desktop.background picture-uri,
//     or picture-uri-dark when the interface prefers the dark style; one picture for all;
//   KDE Plasma: the org.kde.image wallpaper of the desktop containment of each screen;
//   Xfce: the xfconf channel xfce4-desktop, backdrop of each monitor;
//   anything else: the files of ~/.fehbg, the i-th on the i-th screen.
class DesktopPictures : public DesktopPictureLookup
{
public:
    struct Environment
    {
        QString desktop;    // XDG_CURRENT_DESKTOP, colon-separated
        QString home;       // HOME
        QString configHome; // XDG_CONFIG_HOME, or HOME/.config
        static Environment current();
    };

    explicit DesktopPictures(Environment environment = Environment::current());

    QList<QUrl> pictures(const QStringList &screens) override;

    // The single parts, each for the given screens (empty URLs where unknown).
    static QList<QUrl> gnome();
    static QList<QUrl> kde(const QString &appletsrc, const QString &activitiesrc, int screenCount);
    static QList<QUrl> xfce(const QString &channelFile, const QStringList &screens);
    static QList<QUrl> feh(const QString &fehbg, int screenCount);
    // A GNOME background list (XML): of a static picture in several sizes the size nearest the
    // display; of a slideshow the slide shown at `now`. Empty (logged once) when unreadable.
    static QUrl gnomeXmlPicture(const QString &xmlPath, const QSize &display, const QDateTime &now);

    // Opens `path` for reading only when it is a regular file, without ever blocking in the
    // open (a FIFO or a device put where a picture or a settings file should be is refused).
    static bool openRegularFile(QFile &file, const QString &path);

private:
    Environment env_;
};
