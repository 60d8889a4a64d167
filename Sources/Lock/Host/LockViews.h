#pragma once

#include "Engine/LogOnce.h"
#include "Lock/LockCover.h"
#include "Lock/LockViewModel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class DesktopAppearance;
class QQmlEngine;
class QQuickView;

// Builds the lock view of each display: a Qt Quick window with a fresh LockViewModel, all of
// them sharing one QML engine (made on the first lock) and the wallpaper pictures.
class LockViews : public QObject
{
    Q_OBJECT
public:
    struct Shared
    {
        ScreenLock &lock;
        SleepManager &sleep;
        SettingsStore &settings;
        Clock &clock;
        Wallpapers &wallpapers;
        Biometrics *biometrics = nullptr;
        QString userName = {};
        // The desktop's reduce-motion wish, followed by every view while it shows.
        DesktopAppearance &appearance;
    };

    explicit LockViews(const Shared &shared, QObject *parent = nullptr);
    ~LockViews() override;

    // The content of one display's cover window. Asks the wallpapers to look the desktop
    // pictures up again, so each lock picks up a changed picture or a new display.
    std::unique_ptr<LockContentView> make(const LockDisplay &display, bool isKey);

private:
    QQmlEngine &engine();

    Shared shared_;
    LogOnce logOnce_;
    std::unique_ptr<QQmlEngine> engine_;
};

// One display's lock view: the QML view in its own window, over its model.
class QmlLockView : public LockContentView
{
public:
    QmlLockView(QQmlEngine &engine, std::unique_ptr<LockViewModel> model);
    ~QmlLockView() override;

    QWindow *window() override;
    void showAt(const QRect &frame) override;

    LockViewModel &model() { return *model_; }
    // Whether the QML view loaded; when not, nothing would show.
    bool loaded() const;

private:
    std::unique_ptr<LockViewModel> model_;
    std::unique_ptr<QQuickView> view_;
    bool appeared_ = false;
    bool firstFrame_ = false;
    QMetaObject::Connection frameWatch_; // logs the first frames, then goes
};
