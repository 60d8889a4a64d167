#include "TrayHost.h"

std::unique_ptr<DBusMock> TrayHost::startWatcher(TestBuses &buses, int answerAfter)
{
    QVariantMap parameters;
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
