/*
 * Puts the tray item on the session bus and finds a tray to show it. start exports the item and
 * its menu at fixed paths, watches the StatusNotifierWatcher name, listens for
 * StatusNotifierHostRegistered and then checks whether a watcher exists. Each attempt takes a new
 * generation number and runs lookForHost, registerWithWatcher and askForHost in turn, each step an
 * asynchronous call whose reply is dropped once generation_ has moved on, and it ends with
 * hostState set to none or shown. The icon, tooltip and menu setters store their values and signal
 * only on a real change, and the adaptor reads those values and passes clicks and activation
 * tokens into the item.
 */
#include "StatusNotifierItem.h"

#include "DBusMenuExport.h"
#include "Engine/LogOnce.h"
#include "Platform/Linux/DBusCall.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

// With QtInfoMsg as the default threshold, debug messages of this category are off unless logging
// rules enable them.
Q_LOGGING_CATEGORY(lcTrayItem, "com.tarnwick.quillmoth.trayitem", QtInfoMsg)

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");

const LogOnce &logOnce()
{
    // One LogOnce serves every item; it is built on first use.
    static const LogOnce log(lcTrayItem);
    return log;
}
} // namespace

StatusNotifierItem::StatusNotifierItem(const QDBusConnection &bus, QObject *parent) : bus_(bus)
{
    // The menu export is a child of this object and is destroyed with it. Its two signals are
    // forwarded as TrayItem's own signals.
    setParent(parent);
    registerTrayDBusTypes();
    new StatusNotifierItemAdaptor(this);
    menu_ = new DBusMenuExport(this);
    connect(menu_, &DBusMenuExport::menuAboutToShow, this, &TrayItem::menuAboutToShow);
    connect(menu_, &DBusMenuExport::itemChosen, this, &TrayItem::menuItemChosen);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The paths can only have been registered if start ran, and only while the connection is still
    // open.
    if (started_ && bus_.isConnected()) {
        bus_.unregisterObject(itemPath);
        bus_.unregisterObject(menuPath);
    }
}

void StatusNotifierItem::start()
{
    if (started_)
        return;
    // This is set before any check, so a start that failed is not tried again by calling start a
    // second time.
    started_ = true;
    if (!bus_.isConnected()) {
        logOnce().warn(QStringLiteral("bus"), QStringLiteral("No session bus: the icon goes in no D-Bus tray"));
        setHostState(HostState::none);
        return;
    }
    // Both objects must register. If the item registers but the menu does not, the item path stays
    // registered until the destructor runs.
    if (!bus_.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)
        || !bus_.registerObject(menuPath, menu_, QDBusConnection::ExportAdaptors)) {
        logOnce().warn(
            QStringLiteral("export"),
            QStringLiteral("Could not export the tray item on the session bus: %1").arg(bus_.lastError().message()));
        setHostState(HostState::none);
        return;
    }
    watcher_ = new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty new owner means the watcher name was released.
                if (newOwner.isEmpty()) {
                    ++generation_; // answers from the old watcher no longer count
                    qCInfo(lcTrayItem) << "the tray watcher went away";
                    setHostState(HostState::none);
                } else {
                    qCInfo(lcTrayItem) << "a tray watcher appeared; registering";
                    registerWithWatcher(++generation_);
                }
            });
    // Any sender: naming the watcher here would make QtDBus look up its owner synchronously.
    bus_.connect(QString(), watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(hostRegistered()));
    // This runs after the watch and the signal are set up, so a watcher that appears during the
    // check is still caught by the owner-change handler.
    lookForHost();
}

// When a registration is pending or already shown, the signal is ignored.
void StatusNotifierItem::hostRegistered()
{
    // A panel started its tray after the watcher: the item was refused a host before.
    if (hostState_ == HostState::none)
        lookForHost();
}

void StatusNotifierItem::lookForHost()
{
    // Raising the generation drops the replies of any chain still in flight.
    const quint64 generation = ++generation_;
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << watcherService;
    asyncCall(bus_, hasOwner, this, [this, generation](const QDBusMessage &reply) {
        if (generation != generation_)
            return;
        // An error reply counts the same as no owner.
        const bool owned = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        if (!owned) {
            setHostState(HostState::none);
            return;
        }
        registerWithWatcher(generation);
    });
}

void StatusNotifierItem::registerWithWatcher(quint64 generation)
{
    // A shown item stays shown while it registers again, so hosts of the state see no drop to
    // pending.
    if (hostState_ != HostState::shown)
        setHostState(HostState::pending);
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << bus_.baseService();
    // The watcher is not started by bus activation: if it is not running, the call fails instead.
    call.setAutoStartService(false);
    asyncCall(
        bus_, call, this,
        [this, generation](const QDBusMessage &reply) {
            if (generation != generation_)
                return;
            if (reply.type() != QDBusMessage::ReplyMessage) {
                logOnce().warn(
                    QStringLiteral("register ") + reply.errorName(),
                    QStringLiteral("The tray watcher refused the item (%1); no D-Bus tray").arg(reply.errorMessage()));
                setHostState(HostState::none);
                return;
            }
            askForHost(generation);
        },
        registerTimeoutMs);
}

void StatusNotifierItem::askForHost(quint64 generation)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // The arguments of Properties.Get are the interface name, then the property name.
    get << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    asyncCall(
        bus_, get, this,
        [this, generation](const QDBusMessage &reply) {
            if (generation != generation_)
                return;
            // A watcher that cannot say is taken at its word that a tray shows the item.
            const QVariant value = reply.type() == QDBusMessage::ReplyMessage
                                       ? reply.arguments().value(0).value<QDBusVariant>().variant()
                                       : QVariant();
            // Only a definite false means there is no host. An error reply or a value that is not
            // a boolean leaves value invalid or non-boolean, and the item is marked shown.
            if (value.typeId() == QMetaType::Bool && !value.toBool()) {
                qCInfo(lcTrayItem) << "the tray watcher has no tray host yet";
                setHostState(HostState::none);
                return;
            }
            qCInfo(lcTrayItem) << "registered with the tray watcher";
            setHostState(HostState::shown);
        },
        registerTimeoutMs);
}

void StatusNotifierItem::setHostState(HostState state)
{
    // Repeating the same state emits nothing.
    if (state == hostState_)
        return;
    hostState_ = state;
    emit hostStateChanged();
}

void StatusNotifierItem::setIcon(const QList<QImage> &sizes, bool isMask)
{
    // A host tints nothing it is sent as pixels; the pictures come in the panel's colours.
    Q_UNUSED(isMask);
    SniPixmapList pixmaps;
    for (const QImage &image : sizes)
        pixmaps.append(sniPixmap(image));
    // Pixmaps are compared pairwise in order, so the same images in a different order count as a
    // change and are sent again.
    const bool same =
        pixmaps.size() == pixmaps_.size()
        && std::equal(pixmaps.cbegin(), pixmaps.cend(), pixmaps_.cbegin(), [](const SniPixmap &a, const SniPixmap &b) {
               return a.width == b.width && a.height == b.height && a.bytes == b.bytes;
           });
    if (same)
        return;
    pixmaps_ = pixmaps;
    emit iconChanged();
}

void StatusNotifierItem::setToolTip(const QString &title, const QString &text)
{
    if (title == toolTipTitle_ && text == toolTipText_)
        return;
    toolTipTitle_ = title;
    toolTipText_ = text;
    emit toolTipChanged();
}

void StatusNotifierItem::setMenu(const QList<QuickMenu::Item> &items) { menu_->setItems(items); }

// Each token is handed out at most once; without one, the result is an empty string.
QString StatusNotifierItem::takeActivationToken() { return std::exchange(activationToken_, QString()); }

void StatusNotifierItem::click(const QString &kind, int x, int y)
{
    // After the reply: what the click opens may take a while to build.
    const QPoint at(x, y);
    // Any kind other than "primary" or "secondary" opens the context menu. The position is
    // captured by value for the queued call.
    QMetaObject::invokeMethod(
        this,
        [this, kind, at] {
            if (kind == QLatin1String("primary"))
                emit activated(at);
            else if (kind == QLatin1String("secondary"))
                emit secondaryActivated(at);
            else
                emit contextMenuRequested(at);
        },
        Qt::QueuedConnection);
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), item_(item)
{
    // Hosts get the parameterless NewIcon and NewToolTip and then read the properties again.
    connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
}

QString StatusNotifierItemAdaptor::id()
{
    const QString name = QCoreApplication::applicationName();
    // An empty application name falls back to "quillmoth", so the Id is never empty.
    return name.isEmpty() ? QStringLiteral("quillmoth") : name;
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() { return QDBusObjectPath(menuPath); }

void StatusNotifierItemAdaptor::Scroll(int delta, const QString &orientation)
{
    // Scrolling over the icon does nothing here.
    Q_UNUSED(delta);
    Q_UNUSED(orientation);
}
