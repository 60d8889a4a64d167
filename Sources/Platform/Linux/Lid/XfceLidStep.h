#pragma once

#include "DesktopLidRecord.h"
#include "DesktopLidStep.h"

#include <QDBusConnection>
#include <QJsonArray>

// Xfce's xfce4-power-manager: its two lid properties in xfconf, read, recorded and set to
// "do nothing" through xfconfd, one call after another. A property that did not exist is
// removed again on restore (after its default is set back, which the running power manager
// needs to notice).
class XfceLidStep : public DesktopLidStep
{
public:
    XfceLidStep(DesktopLidCalls &calls, QDBusConnection sessionBus, const DesktopLidRecord &record);

    void apply(Done done) override;
    void restore(const QJsonObject &record, Done done) override;

private:
    void call(const QString &method, const QVariantList &args, std::function<void(const QDBusMessage &)> onReply);
    // Reads property `index` and the ones after it into `found`, then records and sets them.
    void readFrom(int index, QJsonArray found, Done done);
    void setFrom(int index, QJsonObject record, Done done);
    // Puts back entry `index` of the record's properties and the ones after it; `why` collects
    // the first failure.
    void restoreFrom(int index, QJsonObject record, QString why, Done done);

    DesktopLidCalls &calls_;
    QDBusConnection session_;
    const DesktopLidRecord &record_;
};
