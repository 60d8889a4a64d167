#pragma once

#include "Engine/MediaWatching.h"

// A player the test starts and pauses. It reports playing only while watched.
class FakeMediaWatching : public MediaWatching
{
public:
    void setWatching(bool on) override { watching = on; }
    bool isPlaying() const override { return watching && playing_; }

    void setPlaying(bool playing)
    {
        playing_ = playing;
        emit changed();
    }

    bool watching = false;

private:
    bool playing_ = false;
};
