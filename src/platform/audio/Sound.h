#pragma once
#include <memory>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/SoundChannel.h"
#include "platform/audio/SoundTransform.h"

namespace platform {

// A decoded sound that can be played any number of times at once.
// A sound made without data (or from a null buffer) plays nothing.
class Sound {
public:
    Sound() = default;
    explicit Sound(std::shared_ptr<const AudioBuffer> buffer);

    // Starts a new channel `startTime` ms into the sound, played `loops`
    // times in all (0 and 1 play once; every play starts at `startTime`),
    // with the transform's values. Null when the sound holds no data or
    // when all channels are in use.
    SoundChannelPtr play(double startTime = 0, int loops = 0, const SoundTransform& transform = SoundTransform());

    double length() const { return buffer_ ? buffer_->lengthMs() : 0; }
    const std::shared_ptr<const AudioBuffer>& buffer() const { return buffer_; }

private:
    std::shared_ptr<const AudioBuffer> buffer_;
};

using SoundPtr = std::shared_ptr<Sound>;

}  // namespace platform
