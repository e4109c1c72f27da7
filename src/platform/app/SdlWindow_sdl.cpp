#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/app/Window.h"
#include "platform/app/WindowBackend.h"
#include "platform/core/Runtime.h"
#include "platform/render/RenderTarget.h"

namespace platform {

namespace {

std::runtime_error sdlError(const std::string& what) { return std::runtime_error(what + ": " + SDL_GetError()); }

// One SDL window with its renderer and the loop that drives the game:
// input events, then one Runtime update, then the stage is composited on the
// CPU, uploaded into a streaming texture and presented.
class SdlWindow : public WindowBackend {
public:
    explicit SdlWindow(Window& window) : window_(window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
            throw sdlError("Could not start the video system");
        started_ = true;
        try {
            open();
        } catch (...) {
            close();
            throw;
        }
    }

    ~SdlWindow() override { close(); }

    void resize(int width, int height) override {
        // SDL reports the size the window really takes as a size-change event.
        if (sdl_) SDL_SetWindowSize(sdl_, width, height);
    }

    int exec() override {
        const double interval = 1000.0 / std::max(1, window_.attributes().frameRate);
        const Uint64 origin = SDL_GetTicks64();
        auto clock = [&] { return static_cast<double>(SDL_GetTicks64() - origin); };
        double due = 0;
        for (;;) {
            SDL_Event event;
            double wait = due - clock();
            if (wait > 0 && SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(wait)))) {
                if (!handle(event)) return 0;
            }
            while (SDL_PollEvent(&event))
                if (!handle(event)) return 0;
            double now = clock();
            if (now < due) continue;

            Runtime::instance().update(now);
            present();
            // Behind by more than a frame (a slow frame, a dragged window):
            // carry on from now instead of rushing to catch up.
            due += interval;
            if (due < now) due = now + interval;
        }
    }

private:
    void open() {
        const WindowAttributes& a = window_.attributes();
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (a.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (a.borderless) flags |= SDL_WINDOW_BORDERLESS;
        if (a.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (a.hidden) flags = (flags & ~SDL_WINDOW_SHOWN) | SDL_WINDOW_HIDDEN;
        if (a.maximized) flags |= SDL_WINDOW_MAXIMIZED;
        if (a.minimized) flags |= SDL_WINDOW_MINIMIZED;
        if (a.alwaysOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (a.allowHighDPI) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        int x = a.x ? *a.x : int(SDL_WINDOWPOS_UNDEFINED);
        int y = a.y ? *a.y : int(SDL_WINDOWPOS_UNDEFINED);
        std::string title = a.title.value_or("");
        sdl_ = SDL_CreateWindow(title.c_str(), x, y, window_.width(), window_.height(), flags);
        if (!sdl_) throw sdlError("Could not open the window");

        // Any renderer will do, since the frame is composited on the CPU:
        // hardware when allowed and present, else SDL's software renderer.
        Uint32 rflags = a.context.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        if (a.context.hardware) renderer_ = SDL_CreateRenderer(sdl_, -1, rflags);
        if (!renderer_) renderer_ = SDL_CreateRenderer(sdl_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) throw sdlError("Could not create a renderer");

        int w = 0, h = 0;
        SDL_GetWindowSize(sdl_, &w, &h);
        if (w > 0 && h > 0) window_.sizeChanged(std::min(w, Window::MAX_SIZE), std::min(h, Window::MAX_SIZE));
        window_.setFullscreen((SDL_GetWindowFlags(sdl_) & SDL_WINDOW_FULLSCREEN) != 0);
    }

    void close() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (sdl_) SDL_DestroyWindow(sdl_);
        texture_ = nullptr;
        renderer_ = nullptr;
        sdl_ = nullptr;
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        started_ = false;
    }

    // Returns false when the application should end.
    bool handle(const SDL_Event& e) {
        Stage& stage = window_.stage();
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_MOUSEMOTION:
                stage.mouseMove(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) stage.mouseDown(e.button.x, e.button.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) stage.mouseUp(e.button.x, e.button.y);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    window_.setFullscreen((SDL_GetWindowFlags(sdl_) & SDL_WINDOW_FULLSCREEN) != 0);
                    int w = std::clamp(e.window.data1, 1, Window::MAX_SIZE);
                    int h = std::clamp(e.window.data2, 1, Window::MAX_SIZE);
                    window_.sizeChanged(w, h);
                }
                break;
            default:
                break;
        }
        return true;
    }

    void present() {
        Stage& stage = window_.stage();
        const int w = stage.stageWidth(), h = stage.stageHeight();
        if (!frame_ || frame_->width() != w || frame_->height() != h) {
            frame_ = std::make_unique<RenderTarget>(w, h);
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        }
        // An opaque clear keeps every pixel opaque, so the premultiplied
        // frame can be shown as it is.
        frame_->clear(0xFF000000u | (stage.color & 0xFFFFFF));
        renderDisplayObject(stage, *frame_, Matrix{});
        if (texture_) {
            SDL_UpdateTexture(texture_, nullptr, frame_->data(), w * 4);
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        }
        SDL_RenderPresent(renderer_);
    }

    Window& window_;
    bool started_ = false;
    SDL_Window* sdl_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<RenderTarget> frame_;
};

}  // namespace

std::unique_ptr<WindowBackend> createSdlWindowBackend(Window& window) { return std::make_unique<SdlWindow>(window); }

}  // namespace platform
