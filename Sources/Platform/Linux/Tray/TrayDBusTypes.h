#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The structured types of the StatusNotifierItem and com.canonical.dbusmenu interfaces.

// One picture of the item: width, height and ARGB32 pixels in network byte order, (iiay).
struct SniPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using SniPixmapList = QList<SniPixmap>;

// The tool tip: icon name, pictures, title, text, (sa(iiay)ss).
struct SniToolTip
{
    QString iconName;
    SniPixmapList pixmaps;
    QString title;
    QString text;
};

// A menu node with its subtree, (ia{sv}av): the children travel as variants of the same type.
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// (ia{sv})
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// (ias): properties removed from an item.
struct DBusMenuItemKeys
{
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// (isvu): one event of EventGroup.
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// The "shortcut" property: one list of key names per chord, aas.
using DBusMenuShortcut = QList<QStringList>;

Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuEvent)

QDBusArgument &operator<<(QDBusArgument &arg, const SniPixmap &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, SniPixmap &value);
QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &value);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuLayoutItem &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuLayoutItem &value);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemProperties &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemProperties &value);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemKeys &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemKeys &value);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuEvent &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuEvent &value);

// Registers the types above with QtDBus; call before exporting an object that uses them.
void registerTrayDBusTypes();

// A picture as the item sends it: ARGB32 pixels, alpha first, in network byte order.
SniPixmap sniPixmap(const QImage &image);
