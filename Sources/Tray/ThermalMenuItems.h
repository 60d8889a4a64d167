#pragma once

#include <QObject>
#include <QString>

class SettingsStore;

// The data of the one thermal setting shown in menus: the "stop when hot" toggle, read from
// and written to the settings store directly.
class ThermalMenuItems : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool stopWhenHot READ stopWhenHot WRITE setStopWhenHot NOTIFY stopWhenHotChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit ThermalMenuItems(SettingsStore &settings, QObject *parent = nullptr);

    bool stopWhenHot() const;
    void setStopWhenHot(bool on);
    static QString title() { return tr("Stop If the Computer Gets Hot"); }

signals:
    void stopWhenHotChanged();

private:
    SettingsStore &settings_;
};
