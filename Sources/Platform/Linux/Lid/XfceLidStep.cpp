/*
 * Turns xfce4-power-manager's lid actions off through xfconf on the session bus and puts them back
 * later. apply() reads the two lid properties one after another (whether each exists, then its
 * typed value), writes what it found to the record before changing anything, then sets each
 * property to 0 in turn. restore() walks the record's list in order: it writes back each stored
 * value, or, for a property that was absent, sets the default and then resets it. Every call goes
 * through DesktopLidCalls, and each reply sends the next call, so the steps run strictly in
 * sequence.
 */
#include "XfceLidStep.h"

#include <QDBusVariant>

#include <optional>

namespace {
const QString xfconfService = QStringLiteral("org.xfce.Xfconf");
const QString xfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString xfpmChannel = QStringLiteral("xfce4-power-manager");
const QStringList xfpmLidProperties = {QStringLiteral("/xfce4-power-manager/lid-action-on-ac"),
                                       QStringLiteral("/xfce4-power-manager/lid-action-on-battery")};
// xfce4-power-manager's own default lid action (lock the screen); it ignores a property being
// removed until it restarts, so an absent property is first set back to this.
constexpr uint xfpmDefaultLidAction = 3;

// Only a method reply counts; an error reply, or a call that got no answer, gives false.
bool answered(const QDBusMessage &reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// The typed value of an xfconf property, as text, and back. Only the plain types a lid action
// can have are kept; anything else is not ours to guess at.
std::optional<QJsonObject> encodeValue(const QVariant &value)
{
    // Keyed on the variant's exact type, so a uint 3 is stored as {"type":"u","value":"3"} and
    // comes back as a uint, not as an int.
    switch (value.metaType().id()) {
    case QMetaType::UInt:
        return QJsonObject{{"type", "u"}, {"value", QString::number(value.toUInt())}};
    case QMetaType::Int:
        return QJsonObject{{"type", "i"}, {"value", QString::number(value.toInt())}};
    case QMetaType::Bool:
        return QJsonObject{{"type", "b"}, {"value", value.toBool() ? "true" : "false"}};
    case QMetaType::QString:
        return QJsonObject{{"type", "s"}, {"value", value.toString()}};
    default:
        return std::nullopt;
    }
}

// An unknown type, or a number that does not parse ("x" with type "u"), gives nullopt, and
// restoreFrom then skips that property rather than write a different type. For "b", any text other
// than "true" reads as false.
std::optional<QVariant> decodeValue(const QJsonObject &object)
{
    const QString type = object.value("type").toString();
    const QString text = object.value("value").toString();
    bool ok = true;
    QVariant value;
    if (type == u"u")
        value = text.toUInt(&ok);
    else if (type == u"i")
        value = text.toInt(&ok);
    else if (type == u"b")
        value = text == u"true";
    else if (type == u"s")
        value = text;
    else
        return std::nullopt;
    if (!ok)
        return std::nullopt;
    return value;
}
} // namespace

XfceLidStep::XfceLidStep(DesktopLidCalls &calls, QDBusConnection sessionBus, const DesktopLidRecord &record)
    : calls_(calls), session_(std::move(sessionBus)), record_(record)
{}

void XfceLidStep::call(const QString &method, const QVariantList &args,
                       std::function<void(const QDBusMessage &)> onReply)
{
    calls_.call(session_, xfconfService, xfconfPath, xfconfService, method, args, std::move(onReply));
}

// Starts at the first property with nothing found yet; done is called once, from whichever step
// ends the chain.
void XfceLidStep::apply(Done done) { readFrom(0, {}, std::move(done)); }

void XfceLidStep::readFrom(int index, QJsonArray found, Done done)
{
    // The record is written only after both properties were read and before the first SetProperty;
    // a failed write stops the apply with nothing changed.
    if (index == xfpmLidProperties.size()) {
        const QJsonObject record{{"kind", "xfconf"}, {"channel", xfpmChannel}, {"properties", found}};
        QString why;
        if (!record_.write(record, &why))
            return done(false, why);
        return setFrom(0, record, std::move(done));
    }
    const QString &property = xfpmLidProperties.at(index);
    call(
        QStringLiteral("PropertyExists"), {xfpmChannel, property},
        [this, index, property, found, done = std::move(done)](const QDBusMessage &exists) mutable {
            // A reply that is not exactly one argument ends apply before the record is written, so
            // nothing has been changed yet.
            if (!answered(exists) || exists.arguments().size() != 1)
                return done(false, QStringLiteral("xfconf did not answer (%1)").arg(DesktopLidCalls::describe(exists)));
            // An absent property is noted without a value; restore later sets the default and
            // resets it instead of writing one back.
            if (!exists.arguments().constFirst().toBool()) {
                found << QJsonObject{{"name", property}, {"existed", false}};
                return readFrom(index + 1, found, std::move(done));
            }
            call(QStringLiteral("GetProperty"), {xfpmChannel, property},
                 [this, index, property, found, done = std::move(done)](const QDBusMessage &get) mutable {
                     // A value of a type encodeValue does not keep fails the whole apply, because
                     // it could not be put back.
                     const auto value = answered(get) && get.arguments().size() == 1
                                            ? encodeValue(get.arguments().constFirst().value<QDBusVariant>().variant())
                                            : std::nullopt;
                     if (!value)
                         return done(
                             false, QStringLiteral("xfconf's %1 has no value this program can put back").arg(property));
                     found << QJsonObject{{"name", property}, {"existed", true}, {"value", *value}};
                     readFrom(index + 1, found, std::move(done));
                 });
        });
}

void XfceLidStep::setFrom(int index, QJsonObject record, Done done)
{
    if (index == xfpmLidProperties.size())
        return done(true, {});
    const QString &property = xfpmLidProperties.at(index);
    call(QStringLiteral("SetProperty"), {xfpmChannel, property, QVariant::fromValue(QDBusVariant(uint(0)))},
         [this, index, property, record, done = std::move(done)](const QDBusMessage &set) mutable {
             // On a failure partway through, restore gets the full record, so properties not yet
             // set are given their own old values again, which leaves them as they were.
             if (answered(set))
                 return setFrom(index + 1, record, std::move(done));
             const QString why =
                 QStringLiteral("xfconf did not set %1 (%2)").arg(property, DesktopLidCalls::describe(set));
             // Put back what was set before this one; the record stays when that fails too.
             restore(record, [this, why, done = std::move(done)](bool restored, const QString &) {
                 // The record is removed only when the restore succeeded, so a later restore can
                 // retry it.
                 if (restored)
                     record_.remove();
                 done(false, why);
             });
         });
}

void XfceLidStep::restore(const QJsonObject &record, Done done) { restoreFrom(0, record, {}, std::move(done)); }

void XfceLidStep::restoreFrom(int index, QJsonObject record, QString why, Done done)
{
    // The index counts entries in the record, not in xfpmLidProperties, so a record is followed as
    // it was written.
    const QJsonArray properties = record.value("properties").toArray();
    if (index >= properties.size())
        return done(why.isEmpty(), why);
    const QString channel = record.value("channel").toString();
    const QJsonObject entry = properties.at(index).toObject();
    const QString property = entry.value("name").toString();
    const bool existed = entry.value("existed").toBool();
    const std::optional<QVariant> original = existed ? decodeValue(entry.value("value").toObject()) : std::nullopt;
    if (existed && !original) // never written by this program: nothing sure to put back
        return restoreFrom(index + 1, record, why, std::move(done));
    auto next = [this, index, record, why, property, done = std::move(done)](const QDBusMessage &reply) mutable {
        // Only the first failure is kept as why, and the walk goes on so each later property still
        // gets its turn; if the first SetProperty fails and the second succeeds, done gets false
        // with the first property's message.
        if (!answered(reply) && why.isEmpty())
            why = QStringLiteral("xfconf did not restore %1 (%2)").arg(property, DesktopLidCalls::describe(reply));
        restoreFrom(index + 1, record, why, std::move(done));
    };
    if (existed) {
        call(QStringLiteral("SetProperty"), {channel, property, QVariant::fromValue(QDBusVariant(*original))},
             std::move(next));
        return;
    }
    // ResetProperty is sent only after the default was set; if setting fails, the reset is skipped
    // and the failure goes through next.
    call(QStringLiteral("SetProperty"), {channel, property, QVariant::fromValue(QDBusVariant(xfpmDefaultLidAction))},
         [this, channel, property, next = std::move(next)](const QDBusMessage &set) mutable {
             if (!answered(set))
                 return next(set);
             call(QStringLiteral("ResetProperty"), {channel, property, false}, std::move(next));
         });
}
