#pragma once
#include <memory>

#include "platform/app/WindowAttributes.h"
#include "platform/app/WindowBackend.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Runtime.h"
#include "platform/display/Stage.h"

namespace platform {

// An application window and the stage shown in it. The stage always has the
// window's client size. Without a backend the window exists in memory only
// (tests and the headless harness); a resize request then takes effect on
// the next loop update, as it would from a real window system. The window's
// loop is the runtime it is given, which must outlive it.
class Window {
public:
    // Largest client size accepted, so a wild request cannot exhaust memory.
    static constexpr int MAX_SIZE = 16384;

    Window(Runtime& runtime, const WindowAttributes& attributes);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Runtime& runtime() const { return runtime_; }
    const WindowAttributes& attributes() const { return attributes_; }
    Stage& stage() const { return *stage_; }
    std::shared_ptr<Stage> stagePtr() const { return stage_; }
    int width() const { return stage_->stageWidth(); }
    int height() const { return stage_->stageHeight(); }
    bool fullscreen() const { return stage_->fullScreen; }

    // Asks for a new client size. Sizes of 0 or less are ignored, larger
    // than MAX_SIZE are cut to it. When the size really changes the stage
    // sends "resize" (from the loop, never inside this call).
    void resize(int width, int height);

    void setBackend(std::unique_ptr<WindowBackend> backend) { backend_ = std::move(backend); }
    WindowBackend* backend() const { return backend_.get(); }

    // Called by the loop when the client size changed: the stage takes it
    // and sends "resize" (nothing happens when the size is unchanged).
    void sizeChanged(int width, int height);
    void setFullscreen(bool on) { stage_->fullScreen = on; }

private:
    Runtime& runtime_;
    WindowAttributes attributes_;
    std::shared_ptr<Stage> stage_;
    std::unique_ptr<WindowBackend> backend_;
    Lifetime lifetime_;
};

}  // namespace platform
