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

// The running application: its description, its one window and its sound,
// all on the loop of the runtime it is given (which must outlive it). The
// most recently constructed application that still exists is `current()`,
// which is how game code reaches the window (for example to resize it) and
// the mixer its sounds play on.
class Application {
public:
    explicit Application(Runtime& runtime);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* current();

    Runtime& runtime() const { return runtime_; }

    // The application's description, in the order it was filled.
    nlohmann::ordered_map<std::string, std::string> meta;

    // Opens the window and gives it a stage. Uses the installed backend
    // factory when there is one, else the window lives in memory only.
    Window& createWindow(const WindowAttributes& attributes);
    bool hasWindow() const { return window_ != nullptr; }
    // Throws std::logic_error before createWindow.
    Window& window() const;

    // Runs the window's loop until it closes and returns the exit code (0 at
    // once for a window without a backend). The sound stops with the loop.
    int exec();

    // The mixer and its output; silent, on the loop's clock, until
    // createWindow opens the installed audio output.
    AudioSystem& audio() { return audio_; }

    // How windows are opened by the system; the process entry installs the
    // SDL backend, tests install nothing.
    static void setWindowBackendFactory(WindowBackendFactory factory);
    // How createWindow opens the sound output, after the window; null from
    // the factory (or no factory, as in tests) keeps the silent output.
    using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(Mixer&)>;
    static void setAudioOutputFactory(AudioOutputFactory factory);

private:
    Runtime& runtime_;
    // Before the window: the game's players, which live in the window's
    // display list, go before the mixer they play on.
    AudioSystem audio_;
    std::unique_ptr<Window> window_;
    Application* previous_ = nullptr;
};

}  // namespace platform
