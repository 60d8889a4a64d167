#pragma once

#include "Tray/QuickMenu.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

// The program's item in a D-Bus tray (the panel of the desktop shows it and reports its
// clicks), with the quick menu exported for the tray to draw.
//
// Everything here answers at once: the item speaks to the tray host only through calls whose
// answers arrive later, so a host that is slow to answer never holds the program up.
class TrayItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HostState hostState READ hostState NOTIFY hostStateChanged)
public:
    enum class HostState {
        unknown, // not looked for yet, or the first look is under way
        none,    // no tray host: the item is not shown anywhere
        pending, // a tray host is there and the item is being registered with it
        shown,   // a tray host shows the item
    };
    Q_ENUM(HostState)

    TrayItem() = default;
    TrayItem(const TrayItem &) = delete;
    TrayItem &operator=(const TrayItem &) = delete;
    ~TrayItem() override = default;

    // Publishes the item and looks for a tray host; registers with each host that appears
    // (again after a host restarts). Cheap to call again.
    virtual void start() = 0;
    virtual HostState hostState() const = 0;

    // The picture, in one or several sizes (the host picks the one that fits its panel).
    // `isMask`: a single-colour picture a host may tint.
    virtual void setIcon(const QList<QImage> &sizes, bool isMask) = 0;
    // The tool tip: a title and the text under it.
    virtual void setToolTip(const QString &title, const QString &text) = 0;
    // The menu the host draws; a change is announced to the host at once.
    virtual void setMenu(const QList<QuickMenu::Item> &items) = 0;

    // The activation token the host handed over with its last click, once: a window opened
    // for that click may take the focus with it. Empty when there is none.
    virtual QString takeActivationToken() = 0;

signals:
    void hostStateChanged();
    // Clicks on the item, at the pointer's place on the screen (global coordinates; a host
    // that does not know it sends 0,0).
    void activated(const QPoint &at);          // the primary (left) click
    void secondaryActivated(const QPoint &at); // the middle click
    void contextMenuRequested(const QPoint &at);
    // The host is about to draw the menu: refresh it now (setMenu) if it may be stale.
    void menuAboutToShow();
    // An item of the menu was chosen; `path` as QuickMenu::itemAt takes it, into the items last
    // given to setMenu.
    void menuItemChosen(const QString &path);
};
