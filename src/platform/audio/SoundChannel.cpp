#include "platform/audio/SoundChannel.h"

#include <algorithm>

#include "platform/audio/Mixer.h"

namespace platform {

double SoundChannel::position() const {
    double ms = 0;
    if (playing() && mixer_.voicePosition(voice_, ms)) return ms;
    return endPosition_;
}

void SoundChannel::setPosition(double ms) {
    if (playing()) {
        mixer_.setVoicePosition(voice_, ms);
    } else {
        // A stopped channel only remembers it.
        endPosition_ = ms > 0 ? std::min(ms, lengthMs_) : 0;
    }
}

void SoundChannel::setSoundTransform(const SoundTransform& transform) {
    transform_ = transform;
    if (playing()) mixer_.setVoiceTransform(voice_, transform);
}

void SoundChannel::stop() {
    if (!playing_) return;
    endPosition_ = position();
    playing_ = false;
    // Last: the mixer may hold the only reference to this channel.
    if (mixerAlive_) mixer_.stopVoice(voice_);
}

void SoundChannel::complete() {
    playing_ = false;
    endPosition_ = lengthMs_;
}

}  // namespace platform
