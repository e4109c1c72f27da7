#pragma once
#include <memory>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"

namespace platform {
class Runtime;
}

namespace platform {

// The sound of one application: its mixer and the output the mixer plays
// through. Every loop update lets the output follow the loop's clock (the
// silent output mixes the elapsed time there) and then sends the
// "soundComplete" events of channels that ended. A channel that ends on a
// sound device's thread asks the loop for a frame, so a sleeping loop wakes
// to send its event; with the silent output the loop runs every frame while
// a channel plays.
class AudioSystem {
public:
    // Starts with the silent output, on the loop of `runtime` (which must
    // outlive it).
    explicit AudioSystem(Runtime& runtime);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    Mixer& mixer() { return mixer_; }
    AudioOutput& output() { return *output_; }

    // Replaces the output: the old one stops before the new one starts. Null
    // goes back to the silent output.
    void setOutput(std::unique_ptr<AudioOutput> output);

private:
    Runtime& runtime_;
    // In this order: the output stops pulling before the mixer goes.
    Mixer mixer_;
    std::unique_ptr<AudioOutput> output_;
    int hook_ = 0;
};

}  // namespace platform
