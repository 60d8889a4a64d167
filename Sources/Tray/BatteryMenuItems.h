#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class BatteryGuard;
class SettingsStore;

// The data of the two battery settings shown in menus: the low-battery cutoff picker and the
// unplug toggle. Reads and writes the settings store directly, so it never holds a copy.
// Shows nothing on a machine without a battery.
class BatteryMenuItems : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(int cutoff READ cutoff WRITE setCutoff NOTIFY cutoffChanged)
    Q_PROPERTY(QString cutoffTitle READ cutoffTitle NOTIFY cutoffChanged)
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(bool stopOnUnplug READ stopOnUnplug WRITE setStopOnUnplug NOTIFY stopOnUnplugChanged)
    Q_PROPERTY(QString stopOnUnplugTitle READ stopOnUnplugTitle CONSTANT)

public:
    BatteryMenuItems(const BatteryGuard &guard, SettingsStore &settings, QObject *parent = nullptr);

    // The picker's values in order; 0 is "Off".
    static const QList<int> cutoffChoices;
    // "Off" for 0, else the number followed by a percent sign.
    static QString choiceTitle(int percent);

    bool visible() const;
    int cutoff() const;
    void setCutoff(int percent);
    // "Stop on Low Battery: " followed by the current choice's title.
    QString cutoffTitle() const;
    static QString cutoffTitle(int percent);
    // Each choice as {"title": text, "value": percent}.
    QVariantList choices() const;
    bool stopOnUnplug() const;
    void setStopOnUnplug(bool on);
    static QString stopOnUnplugTitle() { return tr("Stop When Unplugged"); }

signals:
    void visibleChanged();
    void cutoffChanged();
    void stopOnUnplugChanged();

private:
    const BatteryGuard &guard_;
    SettingsStore &settings_;
};
