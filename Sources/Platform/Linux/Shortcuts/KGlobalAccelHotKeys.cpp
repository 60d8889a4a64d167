#include "KGlobalAccelHotKeys.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeyCombination>

namespace {
const QString objectPath = QStringLiteral("/kglobalaccel");
const QString interfaceName = QStringLiteral("org.kde.KGlobalAccel");
// The service's flags for setShortcut.
constexpr uint isDefault = 1;
constexpr uint setPresent = 2;

QString actionName(HotKey key)
{
    return key == HotKey::lockScreen ? QStringLiteral("lock-screen") : QStringLiteral("toggle-keep-awake");
}

int defaultKeys(HotKey key)
{
    return QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier,
                           key == HotKey::lockScreen ? Qt::Key_L : Qt::Key_K)
        .toCombined();
}
} // namespace

KGlobalAccelHotKeys::KGlobalAccelHotKeys(QDBusConnection bus, QObject *parent)
    : HotKeyRegistering(parent), bus_(std::move(bus))
{
    // Qt resolves the service name to its current owner, so a press signal from anyone else is
    // never delivered here.
    bus_.connect(serviceName, QStringLiteral("/component/") + componentName,
                 QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("globalShortcutPressed"), this,
                 SLOT(shortcutPressed(QString, QString, qlonglong)));
}

KGlobalAccelHotKeys::~KGlobalAccelHotKeys()
{
    // Gone (the program is quitting): the service would otherwise keep our keys grabbed, with
    // nobody to hear a press. Each action is made inactive, as KDE's own client library does on
    // exit; a key the user chose stays for the next start. No event loop may be left to wait
    // for replies: the calls go without one, and a capped round trip to the bus behind them
    // makes sure they have left this process before it ends.
    if (!bus_.isConnected())
        return;
    bool sent = false;
    for (HotKey key : allHotKeys) {
        if (status(key) == HotKeyStatus::off)
            continue;
        bus_.send(call(QStringLiteral("setInactive"), {actionId(key)}));
        sent = true;
    }
    if (sent)
        bus_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                  QDBus::Block, exitFlushTimeoutMs);
}

QStringList KGlobalAccelHotKeys::actionId(HotKey key)
{
    // The names the desktop's shortcut settings show for the program and each action.
    const QString friendly = key == HotKey::lockScreen
                                 ? QCoreApplication::translate("HotKeys", "Lock Screen")
                                 : QCoreApplication::translate("HotKeys", "Start or Stop Keeping Awake");
    return {componentName, actionName(key), QStringLiteral("Quillmoth"), friendly};
}

QDBusMessage KGlobalAccelHotKeys::call(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    message.setArguments(arguments);
    return message;
}

bool KGlobalAccelHotKeys::registerKey(HotKey key)
{
    if (!bus_.isConnected()) {
        setStatus(key, HotKeyStatus::unavailable);
        return false;
    }
    const quint64 generation = ++generation_[key];
    const QStringList id = actionId(key);
    const QList<int> keys{defaultKeys(key)};
    // One connection delivers its calls in order: the action exists before its keys are set,
    // and its default is known before the present keys are asked for (a key the user chose in
    // the desktop's settings wins over them).
    bus_.asyncCall(call(QStringLiteral("doRegister"), {id}));
    bus_.asyncCall(call(QStringLiteral("setShortcut"), {id, QVariant::fromValue(keys), isDefault}));
    auto *watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(call(QStringLiteral("setShortcut"), {id, QVariant::fromValue(keys), setPresent})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key, generation] {
        watcher->deleteLater();
        if (generation_.value(key) != generation)
            return;
        const QDBusPendingReply<QList<int>> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcHotKeys).noquote() << "KDE's shortcut service did not register" << hotKeyName(key) << ":"
                                        << reply.error().message();
            setStatus(key, HotKeyStatus::unavailable);
        } else if (reply.value().isEmpty()) {
            qCInfo(lcHotKeys, "KDE's shortcut service gave %s no key; another action may own it",
                   qPrintable(hotKeyName(key)));
            setStatus(key, HotKeyStatus::unavailable);
        } else {
            setStatus(key, HotKeyStatus::registered);
        }
    });
    setStatus(key, HotKeyStatus::pending);
    return true;
}

void KGlobalAccelHotKeys::unregisterKey(HotKey key)
{
    if (status(key) == HotKeyStatus::off)
        return;
    ++generation_[key];
    // Inactive, not forgotten: the keys go free, and a key the user chose comes back with the
    // next registration.
    if (bus_.isConnected())
        bus_.asyncCall(call(QStringLiteral("setInactive"), {actionId(key)}));
    setStatus(key, HotKeyStatus::off);
}

HotKeyStatus KGlobalAccelHotKeys::status(HotKey key) const { return status_.value(key, HotKeyStatus::off); }

void KGlobalAccelHotKeys::setStatus(HotKey key, HotKeyStatus status)
{
    if (this->status(key) == status)
        return;
    status_.insert(key, status);
    emit statusChanged();
}

void KGlobalAccelHotKeys::shortcutPressed(const QString &component, const QString &action, qlonglong timestamp)
{
    Q_UNUSED(timestamp);
    if (component != componentName)
        return;
    for (HotKey key : allHotKeys) {
        if (action == actionName(key) && status(key) == HotKeyStatus::registered)
            emit pressed(quint32(key));
    }
}
