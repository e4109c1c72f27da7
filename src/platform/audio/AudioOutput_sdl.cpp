#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"

namespace platform {

namespace {

void SDLCALL fill(void* userdata, Uint8* stream, int len) {
    // The mixer takes its own lock: the game thread may be starting or
    // stopping channels at this moment.
    static_cast<Mixer*>(userdata)->mix(reinterpret_cast<std::int16_t*>(stream),
                                       static_cast<std::size_t>(len) / (2 * sizeof(std::int16_t)));
}

// SDL's audio driver, as this output started it: the usual one through
// SDL_InitSubSystem, or the silent "dummy" one through SDL_AudioInit. Each
// is undone its own way when the output goes.
class Driver {
public:
    enum class Kind { Usual, Dummy };
    static std::unique_ptr<Driver> start(Kind kind) {
        int failed = kind == Kind::Usual ? SDL_InitSubSystem(SDL_INIT_AUDIO) : SDL_AudioInit("dummy");
        return failed ? nullptr : std::unique_ptr<Driver>(new Driver(kind));
    }
    ~Driver() {
        if (kind_ == Kind::Usual) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        else SDL_AudioQuit();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

private:
    explicit Driver(Kind kind) : kind_(kind) {}
    Kind kind_;
};

// An open device, closed (its callback finished) when this goes.
class Device {
public:
    static std::unique_ptr<Device> open(Mixer& mixer) {
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;  // about 23 ms: small enough for effects to start promptly
        want.callback = fill;
        want.userdata = &mixer;
        // SDL converts when the card wants another format. The device
        // opens paused.
        SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        return id ? std::unique_ptr<Device>(new Device(id)) : nullptr;
    }
    ~Device() { SDL_CloseAudioDevice(id_); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    SDL_AudioDeviceID id() const { return id_; }

private:
    explicit Device(SDL_AudioDeviceID id) : id_(id) {}
    SDL_AudioDeviceID id_;
};

class SdlAudioOutput : public AudioOutput {
public:
    SdlAudioOutput(std::unique_ptr<Driver> driver, std::unique_ptr<Device> device)
        : driver_(std::move(driver)), device_(std::move(device)) {}
    void start() override { SDL_PauseAudioDevice(device_->id(), 0); }
    const char* driverName() const override {
        const char* name = SDL_GetCurrentAudioDriver();
        return name ? name : "";
    }

private:
    // In this order: the device closes before its driver stops.
    std::unique_ptr<Driver> driver_;
    std::unique_ptr<Device> device_;
};

std::unique_ptr<AudioOutput> openWith(Driver::Kind kind, Mixer& mixer) {
    auto driver = Driver::start(kind);
    if (!driver) return nullptr;
    auto device = Device::open(mixer);
    if (!device) return nullptr;
    return std::make_unique<SdlAudioOutput>(std::move(driver), std::move(device));
}

}  // namespace

std::unique_ptr<AudioOutput> openSdlAudioOutput(Mixer& mixer) {
    if (auto output = openWith(Driver::Kind::Usual, mixer)) return output;
    // No sound card (or no sound server): a silent device that still
    // consumes samples in real time.
    if (auto output = openWith(Driver::Kind::Dummy, mixer)) return output;
    std::fprintf(stderr, "No audio output: %s\n", SDL_GetError());
    return nullptr;
}

}  // namespace platform
