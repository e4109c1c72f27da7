/*
 * Keeps, per runtime, a shared list of the applications still alive, and gives each one a window
 * and sound output from the runtime's backend factories. Constructing appends to the list and
 * destroying removes from it, so of() sees the newest survivor; exec runs the backend's loop, then
 * detaches the sound.
 */
#include "platform/app/Application.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/core/Runtime.h"

namespace platform {

struct Application::Running {
    std::vector<Application*> alive;  // in the order they were made
};

Application::Application(Runtime& runtime)
    : runtime_(runtime), running_(runtime.sharedService<Running>()), audio_(runtime) {
    running_->alive.push_back(this);
}

Application::~Application() {
    window_.reset();
    std::vector<Application*>& alive = running_->alive;
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
}

Application* Application::of(Runtime& runtime) {
    const std::vector<Application*>& alive = runtime.service<Running>().alive;
    // Removal is by value, so when the newest application goes, the one made before it becomes
    // current again.
    return alive.empty() ? nullptr : alive.back();
}

Window& Application::createWindow(const WindowAttributes& attributes) {
    const SystemBackends& backends = runtime_.service<SystemBackends>();
    auto window = std::make_unique<Window>(runtime_, attributes);
    if (backends.window) window->setBackend(backends.window(*window));
    window_ = std::move(window);
    if (backends.audio) audio_.setOutput(backends.audio(audio_.mixer()));
    return *window_;
}

Window& Application::window() const {
    if (!window_) throw std::logic_error("The application has no window");
    return *window_;
}

int Application::exec() {
    if (!window_ || !window_->backend()) return 0;
    int code = window_->backend()->exec();
    // Detaching the output after the loop ends is what stops the sound along with the window.
    audio_.setOutput(nullptr);
    return code;
}

}  // namespace platform
