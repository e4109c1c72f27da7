/*
 * Plays a timeline by clamped jumps: play and stop only set the playing flag, every change of
 * frame goes through goTo, which hands the clamped number to renderFrame, and advanceTime turns
 * elapsed milliseconds into whole frames.
 */
#include "platform/display/MovieClip.h"

#include <algorithm>
#include <cmath>

namespace platform {

void MovieClip::goTo(int frame) {
    int total = totalFrames();
    frame = std::clamp(frame, 1, std::max(1, total));
    currentFrame_ = frame;
    renderFrame(frame);
}

void MovieClip::play() {
    if (totalFrames() < 2 || playing_) return;
    playing_ = true;
    accumulator_ = 0;
}

void MovieClip::stop() { playing_ = false; }

void MovieClip::gotoAndPlay(int frame) {
    play();
    goTo(frame);
}

void MovieClip::gotoAndStop(int frame) {
    stop();
    goTo(frame);
}

void MovieClip::advanceTime(int elapsedMs) {
    if (playing_ && frameRate() > 0 && totalFrames() > 1) {
        // A frame lasts whole milliseconds; one lasting longer than days
        // (a rate too small to be meant) never comes.
        const double ms = 1000.0 / frameRate();
        const int frameTime = ms < 1e9 ? static_cast<int>(ms) : 0;
        if (frameTime > 0) {
            accumulator_ += elapsedMs;
            int steps = accumulator_ / frameTime;
            accumulator_ %= frameTime;
            // At 24 frames a second frameTime is 41; 100 ms gives 2 steps with 18 ms kept, and
            // from frame 5 of 6 the clip wraps to frame 1.
            if (steps > 0) goTo(((currentFrame_ - 1 + steps) % totalFrames()) + 1);
        }
    }
    DisplayObjectContainer::advanceTime(elapsedMs);
}

}  // namespace platform
