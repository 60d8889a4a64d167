#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

// The desktop's light or dark look and its reduce-motion wish, read from the desktop portal
// (org.freedesktop.appearance color-scheme, org.gnome.desktop.interface enable-animations)
// and followed as they change. Without a portal the look comes from the application palette
// and motion is allowed. QUILLMOTH_REDUCE_MOTION=1 or 0 in the environment decides motion.
class DesktopAppearance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
public:
    explicit DesktopAppearance(QDBusConnection bus, QObject *parent = nullptr);

    bool dark() const { return dark_; }
    // Whether the panel holding the tray is dark: with a dark look, and always in GNOME Shell,
    // whose top bar stays dark in the light look too. Changes with darkChanged.
    bool panelDark() const { return dark_ || topBarAlwaysDark_; }
    bool reduceMotion() const { return reduceMotion_; }

signals:
    void darkChanged();
    void reduceMotionChanged();

private slots:
    void settingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &ns, const QString &key);
    void apply(const QString &ns, const QString &key, const QVariant &value);
    void setDark(bool dark);
    void setReduceMotion(bool reduce);

    QDBusConnection bus_;
    bool dark_ = false;
    bool reduceMotion_ = false;
    bool portalSaidScheme_ = false;
    bool topBarAlwaysDark_ = false;
    bool reduceMotionForced_ = false;
};
