/*
 * Tracks the desktop's dark look and its reduce-motion wish. The constructor seeds the look from
 * the palette, subscribes to the portal's SettingChanged signal and sends asynchronous Read calls.
 * Read replies and later signals both pass through unwrap and then apply, which decides what each
 * value means and updates dark_ or reduceMotion_.
 */
#include "DesktopAppearance.h"

#include "Engine/Observable.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNs = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterfaceNs = QStringLiteral("org.gnome.desktop.interface");

// Read() wraps the value in one or two variants depending on the portal's version.
QVariant unwrap(QVariant v)
{
    // Peels nested QDBusVariant layers, e.g. a reply holding variant(variant(uint 1)) ends as uint
    // 1.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    // A layer still in wire form arrives as a QDBusArgument and is demarshalled as one more
    // variant.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        v.value<QDBusArgument>() >> inner;
        v = inner.variant();
    }
    return v;
}
} // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus))
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        dark_ = app->palette().color(QPalette::Window).lightness() < 128;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
    topBarAlwaysDark_ = desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
    // Subscribed before the first Read, so a change signalled while the read is pending still
    // reaches apply.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(appearanceNs, QStringLiteral("color-scheme"));
    // QUILLMOTH_REDUCE_MOTION=1 or 0 overrides the desktop (for tests and for desktops
    // without the setting).
    const QByteArray forced = qgetenv("QUILLMOTH_REDUCE_MOTION");
    // Any other value, unset included, leaves motion to the desktop setting.
    if (forced == "1" || forced == "0") {
        reduceMotionForced_ = true;
        reduceMotion_ = forced == "1";
    } else {
        read(gnomeInterfaceNs, QStringLiteral("enable-animations"));
    }
}

void DesktopAppearance::read(const QString &ns, const QString &key)
{
    auto message = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    message << ns << key;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, ns, key] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        // Errors such as no portal or an unknown key are ignored, leaving the current values in
        // place.
        if (!reply.isError())
            apply(ns, key, unwrap(QVariant::fromValue(reply.value())));
    });
}

void DesktopAppearance::settingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    apply(ns, key, unwrap(value.variant()));
}

void DesktopAppearance::apply(const QString &ns, const QString &key, const QVariant &value)
{
    if (ns == appearanceNs && key == u"color-scheme") {
        // 0 no preference, 1 prefer dark, 2 prefer light.
        const uint scheme = value.toUInt();
        // A 0 that arrives before any non-zero answer keeps the palette's guess. Once the portal
        // has said 1 or 2, a later 0 is applied and means light.
        if (scheme == 0 && !portalSaidScheme_)
            return; // keep the palette's answer
        portalSaidScheme_ = true;
        setDark(scheme == 1);
    } else if (ns == gnomeInterfaceNs && key == u"enable-animations" && !reduceMotionForced_) {
        // The setting says whether animations are on, so it is inverted. A value that doesn't
        // convert gives false and so asks for reduced motion.
        setReduceMotion(!value.toBool());
    }
}

void DesktopAppearance::setDark(bool dark) { assignIfChanged(this, dark_, dark, &DesktopAppearance::darkChanged); }

void DesktopAppearance::setReduceMotion(bool reduce)
{
    assignIfChanged(this, reduceMotion_, reduce, &DesktopAppearance::reduceMotionChanged);
}
