/*
 * Reads the manager's properties through two helpers that yield nullopt unless a property holds
 * exactly a bool or a string. A missing or mistyped property is then reported by name in unusable
 * instead of being guessed.
 */
#include "LogindLidAction.h"

#include <QStringList>

#include <optional>

LogindLidVerdict logindLidWouldSleep(const QVariantMap &properties)
{
    auto flag = [&](const QString &name) -> std::optional<bool> {
        const QVariant v = properties.value(name);
        if (v.metaType() != QMetaType::fromType<bool>())
            return std::nullopt;
        return v.toBool();
    };
    auto text = [&](const QString &name) -> std::optional<QString> {
        const QVariant v = properties.value(name);
        if (v.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        return v.toString();
    };

    const auto closed = flag(QStringLiteral("LidClosed"));
    if (!closed)
        return {false, QStringLiteral("LidClosed")};
    // An open lid gives the default verdict: no sleep and nothing unusable.
    if (!*closed)
        return {};
    const auto docked = flag(QStringLiteral("Docked"));
    if (!docked)
        return {false, QStringLiteral("Docked")};

    QString property = QStringLiteral("HandleLidSwitch");
    // Example: undocked on external power with HandleLidSwitchExternalPower empty falls back to
    // HandleLidSwitch, and a value of "suspend" there yields wouldSleep true.
    if (*docked) {
        property = QStringLiteral("HandleLidSwitchDocked");
    } else if (flag(QStringLiteral("OnExternalPower")).value_or(false)
               && !text(QStringLiteral("HandleLidSwitchExternalPower")).value_or(QString()).isEmpty()) {
        property = QStringLiteral("HandleLidSwitchExternalPower");
    }
    const auto action = text(property);
    if (!action)
        return {false, property};
    // Any other action string counts as not sleeping.
    static const QStringList sleepActions{QStringLiteral("suspend"), QStringLiteral("hibernate"),
                                          QStringLiteral("hybrid-sleep"), QStringLiteral("suspend-then-hibernate")};
    return {sleepActions.contains(*action), {}};
}
