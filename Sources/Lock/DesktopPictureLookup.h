#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// Where each display's desktop picture is. Called on the main thread; must be quick (reads a
// setting or a small file).
class DesktopPictureLookup
{
public:
    DesktopPictureLookup() = default;
    Q_DISABLE_COPY_MOVE(DesktopPictureLookup)
    virtual ~DesktopPictureLookup() = default;

    // One entry per screen of `screens` (their names, in the desktop's screen order): the
    // picture's file URL, or an empty URL when the screen has none.
    virtual QList<QUrl> pictures(const QStringList &screens) = 0;
};
