#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app/Window.h"
#include "platform/app/WindowAttributes.h"
#include "platform/app/WindowBackend.h"

namespace platform {

// The running application: its description and its one window. The most
// recently constructed application that still exists is `current()`, which
// is how game code reaches the window (for example to resize it).
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* current();

    // The application's description, in the order it was filled.
    nlohmann::ordered_map<std::string, std::string> meta;

    // Opens the window and gives it a stage. Uses the installed backend
    // factory when there is one, else the window lives in memory only.
    Window& createWindow(const WindowAttributes& attributes);
    bool hasWindow() const { return window_ != nullptr; }
    // Throws std::logic_error before createWindow.
    Window& window() const;

    // Runs the window's loop until it closes and returns the exit code (0 at
    // once for a window without a backend).
    int exec();

    // How windows are opened by the system; the process entry installs the
    // SDL backend, tests install nothing.
    static void setWindowBackendFactory(WindowBackendFactory factory);

private:
    std::unique_ptr<Window> window_;
    Application* previous_ = nullptr;
};

}  // namespace platform
