#pragma once

#include "Engine/SleepManager.h"
#include "Lock/LockViewModel.h"
#include "Platform/Linux/Desktop/DesktopAppearance.h"
#include "Tray/BatteryMenuItems.h"
#include "Tray/ControlPanel.h"
#include "Tray/Host/TrayPresenter.h"
#include "Tray/LoginItem.h"
#include "Tray/SettingsObject.h"
#include "Tray/ThermalMenuItems.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

// The program's objects as the views see them, declared to the `Quillmoth` QML module. The
// objects are made by the program (one each, owned by C++); every QML engine that asks for a
// singleton gets that same object, so the panel and the lock views may live in any engine.
namespace QmlTypes {

// Hands out `object` as the singleton of every engine; nullptr (with a warning from the
// engine) before the program has made it.
template <typename T>
T *singleton(const QPointer<T> &object)
{
    if (object)
        QJSEngine::setObjectOwnership(object.data(), QJSEngine::CppOwnership);
    return object.data();
}

// Set by the composition root before any view is loaded.
struct Instances
{
    static inline QPointer<SleepManager> session;
    static inline QPointer<LoginItem> loginItem;
    static inline QPointer<SettingsObject> settings;
    static inline QPointer<ControlPanel> panel;
    static inline QPointer<BatteryMenuItems> battery;
    static inline QPointer<ThermalMenuItems> thermal;
    static inline QPointer<TrayPresenter> host;
    static inline QPointer<DesktopAppearance> appearance;
};

struct SessionType
{
    Q_GADGET
    QML_FOREIGN(SleepManager)
    QML_NAMED_ELEMENT(Session)
    QML_SINGLETON
public:
    static SleepManager *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::session); }
};

struct LoginItemType
{
    Q_GADGET
    QML_FOREIGN(LoginItem)
    QML_NAMED_ELEMENT(LoginItem)
    QML_SINGLETON
public:
    static LoginItem *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::loginItem); }
};

struct SettingsType
{
    Q_GADGET
    QML_FOREIGN(SettingsObject)
    QML_NAMED_ELEMENT(Settings)
    QML_SINGLETON
public:
    static SettingsObject *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::settings); }
};

struct PanelType
{
    Q_GADGET
    QML_FOREIGN(ControlPanel)
    QML_NAMED_ELEMENT(Panel)
    QML_SINGLETON
public:
    static ControlPanel *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::panel); }
};

struct BatteryType
{
    Q_GADGET
    QML_FOREIGN(BatteryMenuItems)
    QML_NAMED_ELEMENT(Battery)
    QML_SINGLETON
public:
    static BatteryMenuItems *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::battery); }
};

struct ThermalType
{
    Q_GADGET
    QML_FOREIGN(ThermalMenuItems)
    QML_NAMED_ELEMENT(Thermal)
    QML_SINGLETON
public:
    static ThermalMenuItems *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::thermal); }
};

struct HostType
{
    Q_GADGET
    QML_FOREIGN(TrayPresenter)
    QML_NAMED_ELEMENT(Host)
    QML_SINGLETON
public:
    static TrayPresenter *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::host); }
};

struct AppearanceType
{
    Q_GADGET
    QML_FOREIGN(DesktopAppearance)
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
public:
    static DesktopAppearance *create(QQmlEngine *, QJSEngine *) { return singleton(Instances::appearance); }
};

// Each display's lock view model, made by the program; QML reads its enums.
struct LockViewModelType
{
    Q_GADGET
    QML_FOREIGN(LockViewModel)
    QML_NAMED_ELEMENT(LockViewModel)
    QML_UNCREATABLE("made by the program for each display")
};

} // namespace QmlTypes
