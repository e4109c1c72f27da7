#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"

namespace platform {

namespace {

SDL_AudioDeviceID device = 0;
bool ownsSubsystem = false;   // opened through SDL_InitSubSystem
bool ownsDummyDriver = false;  // opened through SDL_AudioInit("dummy")

void SDLCALL fill(void* userdata, Uint8* stream, int len) {
    // The mixer takes its own lock: the game thread may be starting or
    // stopping channels at this moment.
    static_cast<Mixer*>(userdata)->mix(reinterpret_cast<std::int16_t*>(stream),
                                       static_cast<std::size_t>(len) / (2 * sizeof(std::int16_t)));
}

SDL_AudioDeviceID openOutput() {
    SDL_AudioSpec want{};
    want.freq = Mixer::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // about 23 ms: small enough for effects to start promptly
    want.callback = fill;
    want.userdata = &Mixer::instance();
    // SDL converts when the card wants another format.
    return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

}  // namespace

bool AudioDevice::open() {
    if (device) return true;
    Mixer& mixer = Mixer::instance();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        ownsSubsystem = true;
        device = openOutput();
        if (!device) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ownsSubsystem = false;
        }
    }
    if (!device) {
        // No sound card (or no sound server): a silent device that still
        // consumes samples in real time.
        if (SDL_AudioInit("dummy") == 0) {
            ownsDummyDriver = true;
            device = openOutput();
            if (!device) {
                SDL_AudioQuit();
                ownsDummyDriver = false;
            }
        }
    }
    if (!device) {
        std::fprintf(stderr, "No audio output: %s\n", SDL_GetError());
        return false;
    }
    // The callback must stop before the mixer is destroyed at exit.
    static bool closeAtExit = (std::atexit(AudioDevice::close), true);
    (void)closeAtExit;
    mixer.setDeviceDriven(true);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void AudioDevice::close() {
    if (!device) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (ownsDummyDriver) SDL_AudioQuit();
    ownsSubsystem = ownsDummyDriver = false;
    Mixer::instance().setDeviceDriven(false);
}

bool AudioDevice::isOpen() { return device != 0; }

const char* AudioDevice::driverName() {
    const char* name = device ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

}  // namespace platform
