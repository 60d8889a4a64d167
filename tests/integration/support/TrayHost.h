#pragma once

#include "TestBuses.h"

#include <QDBusMessage>
#include <QVariantList>

#include <memory>

// What a D-Bus tray host does with the program's StatusNotifierItem: a watcher it registers
// with, and calls on the item as a panel makes them on clicks.
namespace TrayHost {

// A StatusNotifierWatcher that reports a host, as a panel's would; it answers no call for the
// first `answerAfter` seconds.
std::unique_ptr<DBusMock> startWatcher(TestBuses &buses, int answerAfter = 0);

// The service the program registered its item under (the `registrations`-th time), once it did;
// empty if it did not within 20 s.
QString registeredItem(DBusMock &watcher, int registrations = 1);

// Calls `method` on the item, as the host does.
QDBusMessage itemCall(TestBuses &buses, const QString &item, const QString &method, const QVariantList &args);

// Every label of the item's exported menu, submenus included, as the host reads the layout;
// empty when the menu does not answer.
QStringList menuLabels(TestBuses &buses, const QString &item);

} // namespace TrayHost
