#pragma once

#include <QObject>
#include <QStringList>

// Which of a few named applications are running. Names are executable names ("blender") or
// application ids ending in ".desktop", which the watcher resolves to the executable they run.
class ProcessWatching : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching for `names`, replacing the earlier list; an empty list stops all watching
    // (no timer, no file read). The first answer may follow later, through `changed`.
    virtual void watch(const QStringList &names) = 0;
    // The watched names that have a running process, in the order given to `watch`.
    virtual QStringList running() const = 0;
    // How a watched name is shown to the user ("Blender" for "blender.desktop").
    virtual QString displayName(const QString &name) const = 0;

signals:
    // `running()` changed. Delivered on the main thread.
    void changed();
};
