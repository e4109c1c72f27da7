#pragma once
#include <functional>
#include <memory>

namespace platform {

class Window;

// The system side of a window: opens it, runs the event loop and passes
// size changes and pointer input back to the Window and its stage.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // Asks the system for a new client size; the loop reports the size the
    // window really takes.
    virtual void resize(int width, int height) = 0;
    // Runs the loop on the calling thread until the window closes; returns
    // the exit code.
    virtual int exec() = 0;
};

using WindowBackendFactory = std::function<std::unique_ptr<WindowBackend>(Window&)>;

// The SDL window with its loop (library platform_sdl). Throws when the
// window cannot be opened.
std::unique_ptr<WindowBackend> createSdlWindowBackend(Window& window);

}  // namespace platform
