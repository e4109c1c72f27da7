#pragma once
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"

namespace platform {

// A timeline player. Frames count from 1. gotoAndPlay and gotoAndStop clamp
// into 1..totalFrames; only a clip of more than one frame plays. A playing
// clip advances by elapsed time at its frame rate (it may move several frames
// in one step) and wraps from its last frame to its first. Subclasses supply
// the frames' content through `renderFrame`.
class MovieClip : public DisplayObjectContainer {
public:
    explicit MovieClip(Key key) : DisplayObjectContainer(key) {}
    static std::shared_ptr<MovieClip> create() { return std::make_shared<MovieClip>(Key{}); }

    int currentFrame() const { return currentFrame_; }
    virtual int totalFrames() const { return 1; }
    bool isPlaying() const { return playing_; }

    void play();
    void stop();
    void gotoAndPlay(int frame);
    void gotoAndStop(int frame);

    void advanceTime(int elapsedMs) override;
    bool playsAClip() const override { return playing_ || DisplayObjectContainer::playsAClip(); }

protected:
    // Frames per second of this clip's timeline (0: never advances).
    virtual double frameRate() const { return 0; }
    // Brings the children to `frame` (called with the clamped frame number).
    virtual void renderFrame(int frame) {}

private:
    void goTo(int frame);
    int currentFrame_ = 1;
    bool playing_ = false;
    int accumulator_ = 0;
};

}  // namespace platform
