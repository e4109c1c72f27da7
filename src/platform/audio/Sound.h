#pragma once
#include <memory>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/SoundChannel.h"
#include "platform/audio/SoundTransform.h"
#include "platform/core/Lifetime.h"

namespace platform {

class Mixer;

// A sound that can be played any number of times at once, on the mixer it
// was made for. A sound made without data (or from a null buffer), or
// whose mixer is gone, plays nothing.
class Sound {
public:
    Sound() = default;
    Sound(std::shared_ptr<const AudioBuffer> buffer, Mixer& mixer);

    // Starts a new channel `startTime` ms into the sound, played `loops`
    // times in all (0 and 1 play once; every play starts at `startTime`),
    // with the transform's values. Null when the sound holds no data or
    // when all channels are in use.
    SoundChannelPtr play(double startTime = 0, int loops = 0, const SoundTransform& transform = SoundTransform());

    double length() const { return buffer_ ? buffer_->lengthMs() : 0; }
    const std::shared_ptr<const AudioBuffer>& buffer() const { return buffer_; }

private:
    std::shared_ptr<const AudioBuffer> buffer_;
    Mixer* mixer_ = nullptr;
    Lifetime::Watch mixerAlive_;
};

using SoundPtr = std::shared_ptr<Sound>;

}  // namespace platform
