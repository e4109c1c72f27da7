#include "platform/app/Application.h"

#include <stdexcept>

namespace platform {

namespace {

Application* currentApplication = nullptr;

WindowBackendFactory& backendFactory() {
    static WindowBackendFactory factory;
    return factory;
}

Application::AudioOutputFactory& audioOutputFactory() {
    static Application::AudioOutputFactory factory;
    return factory;
}

}  // namespace

Application::Application(Runtime& runtime) : runtime_(runtime), audio_(runtime), previous_(currentApplication) {
    currentApplication = this;
}

Application::~Application() {
    window_.reset();
    if (currentApplication == this) currentApplication = previous_;
}

Application* Application::current() { return currentApplication; }

Window& Application::createWindow(const WindowAttributes& attributes) {
    auto window = std::make_unique<Window>(runtime_, attributes);
    if (backendFactory()) window->setBackend(backendFactory()(*window));
    window_ = std::move(window);
    if (audioOutputFactory()) audio_.setOutput(audioOutputFactory()(audio_.mixer()));
    return *window_;
}

Window& Application::window() const {
    if (!window_) throw std::logic_error("The application has no window");
    return *window_;
}

int Application::exec() {
    if (!window_ || !window_->backend()) return 0;
    int code = window_->backend()->exec();
    audio_.setOutput(nullptr);
    return code;
}

void Application::setWindowBackendFactory(WindowBackendFactory factory) { backendFactory() = std::move(factory); }

void Application::setAudioOutputFactory(AudioOutputFactory factory) { audioOutputFactory() = std::move(factory); }

}  // namespace platform
