#include "platform/audio/AudioSystem.h"

#include "platform/audio/SilentAudioOutput.h"
#include "platform/core/Runtime.h"

namespace platform {

AudioSystem::AudioSystem(Runtime& runtime)
    : runtime_(runtime), output_(std::make_unique<SilentAudioOutput>(mixer_)) {
    // A sound device ends channels on its own thread: the loop wakes to
    // deliver the end on time.
    mixer_.setEndSignal([&runtime] { runtime.requestFrameFromAnyThread(); });
    hook_ = runtime_.addUpdateHook([this](double now) {
        output_->update(now);
        mixer_.deliverCompletions();
        if (output_->movedByLoop() && mixer_.playingChannels() > 0) runtime_.requestFrame();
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
