#include "platform/audio/AudioSystem.h"

#include "platform/core/Runtime.h"

namespace platform {

AudioSystem::AudioSystem() : output_(std::make_unique<SilentAudioOutput>(mixer_)) {
    hook_ = Runtime::instance().addUpdateHook([this](double now) {
        output_->update(now);
        mixer_.deliverCompletions();
    });
}

AudioSystem::~AudioSystem() {
    Runtime::instance().removeUpdateHook(hook_);
    output_.reset();
}

void AudioSystem::setOutput(std::unique_ptr<AudioOutput> output) {
    output_.reset();
    output_ = output ? std::move(output) : std::make_unique<SilentAudioOutput>(mixer_);
    output_->start();
}

}  // namespace platform
