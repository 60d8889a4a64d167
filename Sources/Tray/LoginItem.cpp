/*
 * Mirrors the service's login registration into two notifying properties; setEnabled asks the
 * service for the change, keeps any failure text, then re-reads the status.
 */
#include "LoginItem.h"

#include "Engine/Observable.h"

LoginItem::LoginItem(LoginItemService &service, QObject *parent) : QObject(parent), service_(service) {}

void LoginItem::refresh()
{
    assignIfChanged(this, isEnabled_, service_.status() == LoginItemService::Status::enabled,
                    &LoginItem::isEnabledChanged);
}

void LoginItem::setEnabled(bool on)
{
    QString error;
    const bool ok = on ? service_.registerApp(&error) : service_.unregisterApp(&error);
    if (ok)
        error.clear();
    else if (error.isEmpty())
        error = tr("The autostart entry could not be changed.");
    assignIfChanged(this, lastError_, error, &LoginItem::lastErrorChanged);
    // The state is read back from the service, so after a failed change isEnabled still shows the
    // real registration.
    refresh();
}
