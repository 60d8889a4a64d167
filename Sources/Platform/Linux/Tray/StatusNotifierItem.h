/*
 * Declares the tray item on the session bus and its adaptor. The item holds what hosts read: icon
 * pixmaps, tooltip text, the menu export, the host state and any activation token a host provided.
 * The adaptor maps property reads and method calls of org.kde.StatusNotifierItem onto that item,
 * and gives fixed answers for the properties the item does not vary. Between them, iconChanged and
 * toolTipChanged are the link by which the item tells the adaptor to signal hosts.
 */
#pragma once

#include "Tray/TrayItem.h"
#include "TrayDBusTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>

class DBusMenuExport;
class QDBusServiceWatcher;

// The tray item on the session bus: org.kde.StatusNotifierItem at /StatusNotifierItem, its
// menu as com.canonical.dbusmenu at /MenuBar, registered under the connection's unique name
// with the org.kde.StatusNotifierWatcher of the desktop's tray.
//
// Every call to the watcher is asynchronous: a watcher that takes its time to answer (KDE's on
// its first start) leaves the item pending, never the program waiting. The item registers again
// whenever a watcher (re)appears, and a watcher that goes away leaves it with no host.
class StatusNotifierItem : public TrayItem
{
    Q_OBJECT
public:
    // The bus connection is copied and nothing is put on it until start runs.
    explicit StatusNotifierItem(const QDBusConnection &bus, QObject *parent = nullptr);
    // The destructor unregisters both exported paths when start ran on a connected bus.
    ~StatusNotifierItem() override;

    // Only the first call does anything, whether or not it succeeded.
    void start() override;
    HostState hostState() const override { return hostState_; }
    // isMask is ignored; every size is sent as pixels.
    void setIcon(const QList<QImage> &sizes, bool isMask) override;
    void setToolTip(const QString &title, const QString &text) override;
    // Forwards to the menu export, which rebuilds only when the items differ.
    void setMenu(const QList<QuickMenu::Item> &items) override;
    QString takeActivationToken() override;

    // Called by the adaptor.
    SniPixmapList iconPixmaps() const { return pixmaps_; }
    // The fields follow the (sa(iiay)ss) signature: an empty icon name, no pixmaps, then the title
    // and text.
    SniToolTip toolTip() const { return {QString(), {}, toolTipTitle_, toolTipText_}; }
    // kind is "primary", "secondary" or anything else for the context menu; the signal is emitted
    // after the D-Bus reply.
    void click(const QString &kind, int x, int y);
    // A new token replaces one that was not yet taken.
    void provideActivationToken(const QString &token) { activationToken_ = token; }

    // How long the watcher may take to answer the registration, in milliseconds.
    static constexpr int registerTimeoutMs = 120000;

signals:
    // For the adaptor: a property of this kind changed.
    void iconChanged();
    void toolTipChanged();

private:
    // Each of these three steps starts the next from its reply: lookForHost raises the generation,
    // and the other two carry it.
    void lookForHost();
    void registerWithWatcher(quint64 generation);
    void askForHost(quint64 generation);
    void setHostState(HostState state);
    // Connected by name as an old-style slot in start, so it must stay a slot.
    Q_SLOT void hostRegistered();

    QDBusConnection bus_;
    DBusMenuExport *menu_ = nullptr;
    // This stays null until start has exported both objects.
    QDBusServiceWatcher *watcher_ = nullptr;
    // The state stays unknown until start runs, then becomes none, pending or shown.
    HostState hostState_ = HostState::unknown;
    // Each attempt's replies are checked against this counter, and a reply from an older attempt
    // is dropped.
    quint64 generation_ = 0;
    // Set by the first start, whether or not the export succeeded.
    bool started_ = false;
    // The last icon that was sent, used by setIcon to skip a repeat.
    SniPixmapList pixmaps_;
    QString toolTipTitle_;
    QString toolTipText_;
    // Cleared by takeActivationToken.
    QString activationToken_;
};

// The adaptor that puts StatusNotifierItem on the bus.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_CLASSINFO("D-Bus Introspection", ""
                                       "  <interface name=\"org.kde.StatusNotifierItem\">\n"
                                       "    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
                                       "    <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                                       "    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                                       "    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                                       "    <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
                                       "    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
                                       "    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
                                       "    <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
                                       "    <method name=\"ContextMenu\">\n"
                                       "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                                       "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"Activate\">\n"
                                       "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                                       "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"SecondaryActivate\">\n"
                                       "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                                       "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"Scroll\">\n"
                                       "      <arg name=\"delta\" type=\"i\" direction=\"in\"/>\n"
                                       "      <arg name=\"orientation\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <method name=\"ProvideXdgActivationToken\">\n"
                                       "      <arg name=\"token\" type=\"s\" direction=\"in\"/>\n"
                                       "    </method>\n"
                                       "    <signal name=\"NewTitle\"/>\n"
                                       "    <signal name=\"NewIcon\"/>\n"
                                       "    <signal name=\"NewAttentionIcon\"/>\n"
                                       "    <signal name=\"NewOverlayIcon\"/>\n"
                                       "    <signal name=\"NewToolTip\"/>\n"
                                       "    <signal name=\"NewStatus\">\n"
                                       "      <arg name=\"status\" type=\"s\"/>\n"
                                       "    </signal>\n"
                                       "  </interface>\n")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(SniPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(SniPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(SniPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item);

    // These static getters give every host the same fixed answers for category, title, status and
    // window id.
    static QString category() { return QStringLiteral("ApplicationStatus"); }
    static QString id();
    static QString title() { return QStringLiteral("Quillmoth"); }
    static QString status() { return QStringLiteral("Active"); }
    static int windowId() { return 0; }
    // Used for every icon, theme path and movie name property, so hosts draw the item only from
    // IconPixmap.
    static QString emptyText() { return {}; }
    SniPixmapList iconPixmap() const { return item_->iconPixmaps(); }
    // No overlay or attention pictures are ever offered.
    static SniPixmapList noPixmaps() { return {}; }
    SniToolTip toolTip() const { return item_->toolTip(); }
    // False, so a primary click comes as Activate rather than as a request to open the menu.
    static bool itemIsMenu() { return false; }
    // Gives the path at which start exports the menu.
    static QDBusObjectPath menu();

public slots:
    // The kind strings here must match the ones click tests.
    void ContextMenu(int x, int y) { item_->click(QStringLiteral("context"), x, y); }
    void Activate(int x, int y) { item_->click(QStringLiteral("primary"), x, y); }
    void SecondaryActivate(int x, int y) { item_->click(QStringLiteral("secondary"), x, y); }
    static void Scroll(int delta, const QString &orientation);
    // Keeps the token until the program takes it with takeActivationToken.
    void ProvideXdgActivationToken(const QString &token) { item_->provideActivationToken(token); }

signals:
    void NewTitle();
    // The constructor connects this to iconChanged.
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    // The constructor connects this to toolTipChanged.
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *item_;
};
