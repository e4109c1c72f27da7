#pragma once
#include "platform/audio/AudioOutput.h"

namespace platform {

class Mixer;

// No sound at all: the loop's clock moves the mixer on, each update by the
// frames elapsed since the one before, so channels end at a predictable
// update (tests and headless runs). The first update, and one whose clock
// went back (a reset), only start the count.
class SilentAudioOutput : public AudioOutput {
public:
    explicit SilentAudioOutput(Mixer& mixer) : mixer_(mixer) {}
    void update(double nowMs) override;
    bool movedByLoop() const override { return true; }
    const char* driverName() const override { return "silent"; }

private:
    Mixer& mixer_;
    bool started_ = false;
    long long frames_ = 0;
};

}  // namespace platform
