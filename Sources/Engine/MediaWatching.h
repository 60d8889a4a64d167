#pragma once

#include <QObject>

// Whether a media player is playing.
class MediaWatching : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts or stops watching the players; while stopped nothing is watched and
    // `isPlaying()` is false. The first answer follows later, through `changed`.
    virtual void setWatching(bool on) = 0;
    virtual bool isPlaying() const = 0;

signals:
    // `isPlaying()` changed. Delivered on the main thread.
    void changed();
};
