#pragma once

namespace platform {

// The sound card's output, feeding it from the Mixer on SDL's audio thread.
// Without a device the loop's clock drives the mixer instead (tests and
// headless runs), so sounds still end on time.
class AudioDevice {
public:
    // Opens the default output at 44100 Hz stereo. When no real device
    // opens, SDL's silent "dummy" driver stands in, so a machine without a
    // sound card plays on in time. False only when not even that opens.
    static bool open();
    // Stops the device; the mixer goes back to the loop's clock.
    static void close();
    static bool isOpen();
    // The SDL driver in use ("pulseaudio", "alsa", "dummy", ...), or "".
    static const char* driverName();
};

}  // namespace platform
