#pragma once
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app/Window.h"
#include "platform/app/WindowAttributes.h"
#include "platform/app/WindowBackend.h"
#include "platform/audio/AudioSystem.h"

namespace platform {

// The backends of the system a program runs on: how a window is opened, and
// how the sound output opens once the window is up. Whoever starts the
// program hands them to its runtime (one of the runtime's services) before
// the application opens its window:
//
//   runtime.service<platform::SystemBackends>() = {openWindow, openSound};
//
// A runtime handed none (a test's) keeps windows in memory only and the
// sound silent, on the loop's clock; so does a factory that returns null.
struct SystemBackends {
    WindowBackendFactory window;
    using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(Mixer&)>;
    AudioOutputFactory audio;
};

// The running application: its description, its one window and its sound,
// all on the loop of the runtime it is given (which must outlive it). The
// runtime knows the latest application made on it that still exists:
// `Application::of(runtime)` is how game code reaches the window (for
// example to resize it) and the mixer its sounds play on.
class Application {
public:
    explicit Application(Runtime& runtime);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The latest application made on `runtime` that still exists; null when
    // there is none.
    static Application* of(Runtime& runtime);

    Runtime& runtime() const { return runtime_; }

    // The application's description, in the order it was filled.
    nlohmann::ordered_map<std::string, std::string> meta;

    // Opens the window and gives it a stage, with the window backend the
    // runtime was handed (SystemBackends), else in memory only.
    Window& createWindow(const WindowAttributes& attributes);
    bool hasWindow() const { return window_ != nullptr; }
    // Throws std::logic_error before createWindow.
    Window& window() const;

    // Runs the window's loop until it closes and returns the exit code (0 at
    // once for a window without a backend). The sound stops with the loop.
    int exec();

    // The mixer and its output; silent, on the loop's clock, until
    // createWindow opens the audio output the runtime was handed.
    AudioSystem& audio() { return audio_; }

private:
    // The runtime's record of the applications made on it (one of its
    // services), shared so that it outlives them.
    struct Running;

    Runtime& runtime_;
    std::shared_ptr<Running> running_;
    // Before the window: the game's players, which live in the window's
    // display list, go before the mixer they play on.
    AudioSystem audio_;
    std::unique_ptr<Window> window_;
};

}  // namespace platform
