/*
 * Acts as a StatusNotifier tray host towards the program over the session bus. A watcher mock
 * started from the shipped template records registrations, and registeredItem() reads the item's
 * bus name from them. itemCall() and menuLabels() call that item and its dbusmenu directly.
 */
#include "TrayHost.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace {
// The labels of a dbusmenu layout node (ia{sv}av) and of everything below it.
void collectLabels(const QDBusArgument &arg, QStringList &labels)
{
    // Each layout node is (id, properties, children), with every child wrapped in a variant;
    // labels are gathered depth first, the node's own label before its children's, so the root's
    // label comes first even when it is empty.
    int id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    labels << properties.value(QStringLiteral("label")).toString();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        collectLabels(child.variant().value<QDBusArgument>(), labels);
    }
    arg.endArray();
    arg.endStructure();
}
} // namespace

std::unique_ptr<DBusMock> TrayHost::startWatcher(TestBuses &buses, int answerAfter)
{
    QVariantMap parameters;
    // answer_after is passed to the template only when positive.
    if (answerAfter > 0)
        parameters[QStringLiteral("answer_after")] = answerAfter;
    return buses.startTemplate(TestBuses::templateFile(QStringLiteral("statusnotifierwatcher")), false,
                               QStringLiteral("org.kde.StatusNotifierWatcher"),
                               QStringLiteral("/StatusNotifierWatcher"), parameters);
}

QString TrayHost::registeredItem(DBusMock &watcher, int registrations)
{
    QString item;
    waitUntil(
        [&] {
            const auto calls = watcher.callsOf(QStringLiteral("RegisterStatusNotifierItem"));
            // Waits until at least `registrations` calls have arrived, then takes the first
            // argument of the last one; with 2, for example, it waits for a second registration.
            if (calls.size() >= registrations)
                item = calls.constLast().value(0).toString();
            return !item.isEmpty();
        },
        20000);
    return item;
}

QDBusMessage TrayHost::itemCall(TestBuses &buses, const QString &item, const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"), method);
    call.setArguments(args);
    return buses.session().call(call, QDBus::Block, 5000);
}

QStringList TrayHost::menuLabels(TestBuses &buses, const QString &item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Parent id 0 is the root, depth -1 asks for the whole tree, and an empty property list asks
    // for all properties.
    call.setArguments({0, -1, QStringList()});
    const QDBusMessage reply = buses.session().call(call);
    QStringList labels;
    // The reply is the layout revision followed by the layout, so the tree is the second argument.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
        collectLabels(reply.arguments().at(1).value<QDBusArgument>(), labels);
    return labels;
}
