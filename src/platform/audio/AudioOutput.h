#pragma once
#include <memory>

namespace platform {

class Mixer;

// Where the mixed sound goes. An output pulls from the mixer it was made
// for: a sound device from its own thread, the silent output from the game
// loop. Destroying an output stops it pulling.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Begins pulling (an output is made stopped, so two never pull at once).
    virtual void start() {}
    // Game thread, once per loop update, with the loop's clock.
    virtual void update(double nowMs) {}
    // Whether only those updates move the sound on (the silent output): the
    // loop then runs every frame while a channel plays.
    virtual bool movedByLoop() const { return false; }
    // The driver's name: SDL's ("pulseaudio", "alsa", "disk", "dummy", ...)
    // or "silent".
    virtual const char* driverName() const = 0;
};

// The default sound device through SDL (library platform_sdl), in the
// mixing format. When no real device opens, SDL's silent "dummy" driver stands in,
// so a machine without a sound card still plays in real time. Null, with a
// line on standard error, when not even that opens.
std::unique_ptr<AudioOutput> openSdlAudioOutput(Mixer& mixer);

}  // namespace platform
