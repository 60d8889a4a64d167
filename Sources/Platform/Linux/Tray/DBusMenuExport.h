#pragma once

#include "Tray/QuickMenu.h"
#include "TrayDBusTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QObject>

// The quick menu as a com.canonical.dbusmenu object, which tray hosts read and draw.
//
// Ids number the items depth first (the root is 0); a change of the items renumbers them and
// raises the layout revision, announced with LayoutUpdated, so hosts that cache the layout read
// it again. The menu is never empty once items were given.
class DBusMenuExport : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit DBusMenuExport(QObject *parent = nullptr);

    void setItems(const QList<QuickMenu::Item> &items);
    uint revision() const { return revision_; }

    // The D-Bus methods (called by the adaptor).
    uint layout(int parentId, int depth, const QStringList &names, DBusMenuLayoutItem &out);
    DBusMenuItemPropertiesList groupProperties(const QList<int> &ids, const QStringList &names);
    QDBusVariant property(int id, const QString &name);
    // True when the id is known.
    bool event(int id, const QString &eventId);
    // Whether the host must read the layout again.
    bool aboutToShow(int id);
    bool knows(int id) const { return indexOf(id) >= 0; }
    // Answers the D-Bus call being handled with com.canonical.dbusmenu.UnknownId.
    void refuseUnknownId(int id);

    // The properties of one item as the host reads them.
    static QVariantMap itemProperties(const QuickMenu::Item &item);
    // A key sequence as dbusmenu writes it: [["Control", "Alt", "Super", "L"]].
    static DBusMenuShortcut shortcutKeys(const QKeySequence &sequence);

signals:
    void layoutUpdated(uint revision, int parent);
    // The host is about to show the whole menu.
    void menuAboutToShow();
    void itemChosen(const QString &path);

private:
    struct Node
    {
        QVariantMap properties;
        QString path;
        QList<int> children;
    };
    void addNodes(const QList<QuickMenu::Item> &items, int parent, const QString &prefix);
    DBusMenuLayoutItem layoutOf(int index, int depth, const QStringList &names) const;
    // The root is id 0; the other nodes of a layout take ids from firstId_ on, and every new
    // layout takes ids none before had: hosts keep the items they know by id (and a click on an
    // item of an older layout must not reach whichever item has its place now).
    int idOf(qsizetype index) const { return index == 0 ? 0 : firstId_ + int(index) - 1; }
    qsizetype indexOf(int id) const;

    QList<QuickMenu::Item> items_;
    QList<Node> nodes_; // children refer to their index here
    int firstId_ = 1;
    uint revision_ = 1;
};

// The adaptor that puts DBusMenuExport on the bus.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_CLASSINFO("D-Bus Introspection", ""
                                       "  <interface name=\"com.canonical.dbusmenu\">\n"
                                       "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
                                       "    <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
                                       "    <method name=\"GetLayout\">\n"
                                       "      <arg type=\"i\" name=\"parentId\" direction=\"in\"/>\n"
                                       "      <arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>\n"
                                       "      <arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>\n"
                                       "      <arg type=\"u\" name=\"revision\" direction=\"out\"/>\n"
                                       "      <arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"GetGroupProperties\">\n"
                                       "      <arg type=\"ai\" name=\"ids\" direction=\"in\"/>\n"
                                       "      <arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>\n"
                                       "      <arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"GetProperty\">\n"
                                       "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                                       "      <arg type=\"s\" name=\"name\" direction=\"in\"/>\n"
                                       "      <arg type=\"v\" name=\"value\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"Event\">\n"
                                       "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                                       "      <arg type=\"s\" name=\"eventId\" direction=\"in\"/>\n"
                                       "      <arg type=\"v\" name=\"data\" direction=\"in\"/>\n"
                                       "      <arg type=\"u\" name=\"timestamp\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"EventGroup\">\n"
                                       "      <arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>\n"
                                       "      <arg type=\"ai\" name=\"idErrors\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"AboutToShow\">\n"
                                       "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                                       "      <arg type=\"b\" name=\"needUpdate\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"AboutToShowGroup\">\n"
                                       "      <arg type=\"ai\" name=\"ids\" direction=\"in\"/>\n"
                                       "      <arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>\n"
                                       "      <arg type=\"ai\" name=\"idErrors\" direction=\"out\"/>\n"
                                       "    </method>\n"
                                       "    <signal name=\"ItemsPropertiesUpdated\">\n"
                                       "      <arg type=\"a(ia{sv})\" name=\"updatedProps\" direction=\"out\"/>\n"
                                       "      <arg type=\"a(ias)\" name=\"removedProps\" direction=\"out\"/>\n"
                                       "    </signal>\n"
                                       "    <signal name=\"LayoutUpdated\">\n"
                                       "      <arg type=\"u\" name=\"revision\" direction=\"out\"/>\n"
                                       "      <arg type=\"i\" name=\"parent\" direction=\"out\"/>\n"
                                       "    </signal>\n"
                                       "    <signal name=\"ItemActivationRequested\">\n"
                                       "      <arg type=\"i\" name=\"id\" direction=\"out\"/>\n"
                                       "      <arg type=\"u\" name=\"timestamp\" direction=\"out\"/>\n"
                                       "    </signal>\n"
                                       "  </interface>\n")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenuExport *menu);

    static uint version() { return 3; }
    static QString textDirection();
    static QString status() { return QStringLiteral("normal"); }
    static QStringList iconThemePath() { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &layout);
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList &updatedProps,
                                const DBusMenuItemKeysList &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExport *menu_;
};
