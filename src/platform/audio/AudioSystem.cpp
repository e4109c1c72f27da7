#include "platform/audio/AudioSystem.h"

#include "platform/core/Runtime.h"

namespace platform {

AudioSystem::AudioSystem(Runtime& runtime)
    : runtime_(runtime), output_(std::make_unique<SilentAudioOutput>(mixer_)) {
    hook_ = runtime_.addUpdateHook([this](double now) {
        output_->update(now);
        mixer_.deliverCompletions();
    });
}

AudioSystem::~AudioSystem() {
    runtime_.removeUpdateHook(hook_);
    output_.reset();
}

void AudioSystem::setOutput(std::unique_ptr<AudioOutput> output) {
    output_.reset();
    output_ = output ? std::move(output) : std::make_unique<SilentAudioOutput>(mixer_);
    output_->start();
}

}  // namespace platform
