/*
 * Declares ten settings as Qt properties for the views, each with a getter that reads the store, a
 * setter and a notify signal. The object keeps no values of its own: it holds a reference to the
 * store and relies on the store's change signal for notification, so reads always return what is
 * stored, however the value got there. Getters and setters must be used from code that can reach
 * the store the object was built with.
 */
#pragma once

#include <QObject>
#include <QString>

class SettingsStore;

// The settings keys as live properties for the views: every read goes to the store, every
// write is stored at once, and a change made anywhere (the quick menu, the panel, another
// setter) notifies the property of its key.
class SettingsObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double timerMinutes READ timerMinutes WRITE setTimerMinutes NOTIFY timerMinutesChanged)
    Q_PROPERTY(bool noTimeout READ noTimeout WRITE setNoTimeout NOTIFY noTimeoutChanged)
    Q_PROPERTY(bool keepAwakeWithLidClosed READ keepAwakeWithLidClosed WRITE setKeepAwakeWithLidClosed NOTIFY
                   keepAwakeWithLidClosedChanged)
    Q_PROPERTY(bool keepDisplayOn READ keepDisplayOn WRITE setKeepDisplayOn NOTIFY keepDisplayOnChanged)
    Q_PROPERTY(int batteryCutoffPercent READ batteryCutoffPercent WRITE setBatteryCutoffPercent NOTIFY
                   batteryCutoffPercentChanged)
    Q_PROPERTY(bool stopWhenUnplugged READ stopWhenUnplugged WRITE setStopWhenUnplugged NOTIFY stopWhenUnpluggedChanged)
    Q_PROPERTY(bool stopWhenHot READ stopWhenHot WRITE setStopWhenHot NOTIFY stopWhenHotChanged)
    Q_PROPERTY(bool keyboardShortcutsEnabled READ keyboardShortcutsEnabled WRITE setKeyboardShortcutsEnabled NOTIFY
                   keyboardShortcutsEnabledChanged)
    Q_PROPERTY(
        int lockWhenIdleMinutes READ lockWhenIdleMinutes WRITE setLockWhenIdleMinutes NOTIFY lockWhenIdleMinutesChanged)
    Q_PROPERTY(QString lockScreenNote READ lockScreenNote WRITE setLockScreenNote NOTIFY lockScreenNoteChanged)
public:
    // The store is held by reference, not owned, and must outlive this object.
    explicit SettingsObject(SettingsStore &store, QObject *parent = nullptr);

    // No cache: each getter asks the store again, so a value is never stale.
    double timerMinutes() const;
    bool noTimeout() const;
    bool keepAwakeWithLidClosed() const;
    bool keepDisplayOn() const;
    int batteryCutoffPercent() const;
    bool stopWhenUnplugged() const;
    bool stopWhenHot() const;
    bool keyboardShortcutsEnabled() const;
    int lockWhenIdleMinutes() const;
    QString lockScreenNote() const;

    // Each stores only a value that differs from the stored one.
    void setTimerMinutes(double);
    void setNoTimeout(bool);
    void setKeepAwakeWithLidClosed(bool);
    void setKeepDisplayOn(bool);
    void setBatteryCutoffPercent(int);
    void setStopWhenUnplugged(bool);
    void setStopWhenHot(bool);
    void setKeyboardShortcutsEnabled(bool);
    void setLockWhenIdleMinutes(int);
    void setLockScreenNote(const QString &);

signals:
    // None of these signals is emitted by the setters; each fires only from storeChanged, when the
    // store reports its key, and carries no value.
    void timerMinutesChanged();
    void noTimeoutChanged();
    void keepAwakeWithLidClosedChanged();
    void keepDisplayOnChanged();
    void batteryCutoffPercentChanged();
    void stopWhenUnpluggedChanged();
    void stopWhenHotChanged();
    void keyboardShortcutsEnabledChanged();
    void lockWhenIdleMinutesChanged();
    void lockScreenNoteChanged();

private:
    // Maps a changed key to its signal.
    void storeChanged(const QString &key);
    SettingsStore &store_;
};
