/*
 * Advances the mixer by however many mixing frames the loop's clock has moved since the previous
 * update, without producing samples.
 */
#include "platform/audio/SilentAudioOutput.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Mixer.h"

namespace platform {

void SilentAudioOutput::update(double nowMs) {
    // Rounding the absolute clock, not each step, keeps the total frames mixed from drifting away
    // from the clock.
    long long frames = std::llround(std::max(0.0, nowMs) * kMixRate / 1000.0);
    if (!started_ || frames < frames_) {
        started_ = true;
    } else if (frames > frames_) {
        mixer_.mix(nullptr, static_cast<std::size_t>(frames - frames_));
    }
    frames_ = frames;
}

}  // namespace platform
