#include "LoginItem.h"

#include "Engine/Observable.h"

LoginItem::LoginItem(LoginItemService &service, QObject *parent) : QObject(parent), service_(service) {}

void LoginItem::refresh()
{
    const auto status = service_.status();
    // Both flags are settled before either notifies, so an observer never sees a mix.
    const bool enabled = status == LoginItemService::Status::enabled;
    const bool approval = status == LoginItemService::Status::requiresApproval;
    const bool enabledChanged = enabled != isEnabled_;
    const bool approvalChanged = approval != requiresApproval_;
    isEnabled_ = enabled;
    requiresApproval_ = approval;
    if (enabledChanged)
        emit isEnabledChanged();
    if (approvalChanged)
        emit requiresApprovalChanged();
}

void LoginItem::setEnabled(bool on)
{
    QString error;
    const bool ok = on ? service_.registerApp(&error) : service_.unregisterApp(&error);
    if (ok)
        error.clear();
    else if (error.isEmpty())
        error = QStringLiteral("The login item could not be changed.");
    assignIfChanged(this, lastError_, error, &LoginItem::lastErrorChanged);
    refresh();
    if (requiresApproval_)
        service_.openApprovalSettings();
}
