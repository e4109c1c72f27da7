#include "platform/audio/Sound.h"

#include "platform/audio/Mixer.h"
#include "platform/audio/SampleConverter.h"

namespace platform {

Sound::Sound(std::shared_ptr<const AudioBuffer> buffer, Mixer& mixer)
    : mixer_(&mixer), mixerAlive_(mixer.lifetime()) {
    if (!buffer || buffer->frames() == 0) return;
    if (buffer->streamed() ||
        (buffer->sampleRate == kMixRate && buffer->channels == kMixChannels)) {
        buffer_ = std::move(buffer);
        return;
    }
    // Decoded sounds already come in the mixing format; a buffer made
    // another way is converted once here rather than on every mix.
    auto converted = std::make_shared<AudioBuffer>();
    SampleConverter::appendConverted(buffer->samples.data(), buffer->frames(), buffer->channels, buffer->sampleRate,
                                     converted->samples);
    buffer_ = std::move(converted);
}

SoundChannelPtr Sound::play(double startTime, int loops, const SoundTransform& transform) {
    if (!buffer_ || !mixerAlive_) return nullptr;
    return mixer_->start(buffer_, startTime, loops, transform);
}

}  // namespace platform
