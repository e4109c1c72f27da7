/*
 * Builds the window's stage from its attributes, with clamped sizes, a 24-bit clear colour and a
 * positive frame rate. A resize goes straight to the backend when one is set; otherwise it is
 * posted to the runtime and applied later through sizeChanged, which resizes the stage only when
 * the size differs.
 */
#include "platform/app/Window.h"

#include <algorithm>

#include "platform/core/Runtime.h"

namespace platform {

namespace {

int clientSize(const std::optional<int>& requested, int fallback) {
    // An absent, zero or negative size takes the fallback: width 0 gives 800, and width 20000 is
    // cut to 16384.
    if (!requested || *requested <= 0) return fallback;
    return std::min(*requested, Window::MAX_SIZE);
}

}  // namespace

Window::Window(Runtime& runtime, const WindowAttributes& attributes) : runtime_(runtime), attributes_(attributes) {
    // No background means no clear colour of our own: the window shows black.
    std::uint32_t color = static_cast<std::uint32_t>(attributes.context.background.value_or(0)) & 0xFFFFFF;
    stage_ = Stage::create(clientSize(attributes.width, WindowAttributes::kDefaultWidth),
                           clientSize(attributes.height, WindowAttributes::kDefaultHeight), color);
    stage_->frameRate = attributes.frameRate > 0 ? attributes.frameRate : kDefaultFrameRate;
    stage_->fullScreen = attributes.fullscreen;
    stage_->advanceFromLoop(runtime_);
}

Window::~Window() {
    // The system window goes first: its loop may still point at the stage.
    backend_.reset();
}

void Window::resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    width = std::min(width, MAX_SIZE);
    height = std::min(height, MAX_SIZE);
    if (backend_) {
        backend_->resize(width, height);
        return;
    }
    // The task runs later on the loop and checks the lifetime watch, so a window destroyed before
    // then is never touched.
    runtime_.post([this, alive = lifetime_.watch(), width, height] {
        if (alive) sizeChanged(width, height);
    });
}

void Window::sizeChanged(int width, int height) {
    if (width == stage_->stageWidth() && height == stage_->stageHeight()) return;
    stage_->resize(width, height);
}

}  // namespace platform
