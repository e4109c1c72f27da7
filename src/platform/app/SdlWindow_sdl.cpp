#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/app/ClientSize_sdl.h"
#include "platform/app/QuitDeadline.h"
#include "platform/app/Window.h"
#include "platform/app/WindowBackend.h"
#include "platform/core/CHandle.h"
#include "platform/core/Runtime.h"
#include "platform/display/FrameCompositor.h"

namespace platform {

namespace {

std::runtime_error sdlError(const std::string& what) { return std::runtime_error(what + ": " + SDL_GetError()); }

// One SDL window and the loop that drives the game: input events, then one
// Runtime update, then the parts of the stage that changed are composited on
// the CPU and only those parts are shown. A frame in which nothing changed
// is neither composited nor shown. Between updates the loop sleeps until
// the runtime's next update is due or input arrives; input asks for the
// next frame, so what it changed is shown then.
//
// The frame reaches the screen the cheapest way the system offers: through
// the window's own surface (shared memory on X11, a DIB on Windows), which
// takes just the changed rectangles and needs no graphics driver. Where that
// surface holds pixels as the frame does, the frame is drawn on it directly
// and showing it copies nothing; only where the system has no such surface
// does a renderer with a streaming texture stand in. A software OpenGL renderer would draw every frame a second time
// on the CPU, with threads and memory of its own, for nothing.
class SdlWindow : public WindowBackend {
public:
    explicit SdlWindow(Window& window) : window_(window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
            throw sdlError("Could not start the video system");
        started_ = true;
        // SDL now takes SIGTERM and SIGINT to close the window, which the
        // loop sees only between updates.
        QuitDeadline::set();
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
        if (sdl_) SDL_SetWindowSize(sdl_.get(), width, height);
    }

    int exec() override {
        Runtime& runtime = window_.runtime();
        // The stage's rate, which the window took from its attributes.
        runtime.setFrameRate(window_.stage().frameRate);
        // Another thread (the sound device) wakes the loop with an event of
        // its own.
        const Uint32 wakeEvent = SDL_RegisterEvents(1);
        if (wakeEvent != Uint32(-1))
            runtime.setWaker([wakeEvent] {
                SDL_Event e{};
                e.type = wakeEvent;
                SDL_PushEvent(&e);
            });
        struct Unwake {
            Runtime& runtime;
            ~Unwake() { runtime.setWaker(nullptr); }
        } unwake{runtime};

        const Uint64 origin = SDL_GetTicks64();
        auto clock = [&] { return static_cast<double>(SDL_GetTicks64() - origin); };
        for (;;) {
            // Asleep until the next update is due or input arrives.
            SDL_Event event;
            const double wait = runtime.nextUpdate() - clock();
            bool got = false;
            if (wait > 0)
                got = wait < 1e9 ? SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(wait)))
                                 : SDL_WaitEvent(&event);
            runtime.catchUp(clock());
            if (got && !handle(event)) return 0;
            // The wait read the window system's events; without one, read
            // them once here. Then take what is queued without reading
            // again for each (each read asks the window system).
            if (wait <= 0) SDL_PumpEvents();
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
                if (!handle(event)) return 0;
            const double now = clock();
            if (now < runtime.nextUpdate()) continue;
            runtime.update(now);
            present();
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
        sdl_.reset(SDL_CreateWindow(title.c_str(), x, y, window_.width(), window_.height(), flags));
        if (!sdl_) throw sdlError("Could not open the window");

        // Our frame is composited on the CPU: never let SDL route the
        // window surface through a renderer of its own.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(sdl_.get())) openRenderer();

        followClientSize();
    }

    // The stage takes the size the window really has, which is not always
    // the one asked for (a full screen that no window manager grants), nor
    // always announced by a size event of SDL's: one that matches the size
    // SDL believes in is dropped. So it is read again on every event of the
    // window (a window that grows is exposed anew, too).
    void followClientSize() {
        window_.setFullscreen((SDL_GetWindowFlags(sdl_.get()) & SDL_WINDOW_FULLSCREEN) != 0);
        int w = 0, h = 0;
        clientSize(sdl_.get(), w, h);
        if (w > 0 && h > 0) window_.sizeChanged(std::min(w, Window::MAX_SIZE), std::min(h, Window::MAX_SIZE));
    }

    void openRenderer() {
        const WindowAttributes& a = window_.attributes();
        Uint32 rflags = a.context.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        if (a.context.hardware) renderer_.reset(SDL_CreateRenderer(sdl_.get(), -1, rflags | SDL_RENDERER_ACCELERATED));
        if (!renderer_) renderer_.reset(SDL_CreateRenderer(sdl_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_) throw sdlError("Could not create a renderer");
    }

    void close() {
        texture_.reset();
        renderer_.reset();
        sdl_.reset();
        if (started_) QuitDeadline::clear();
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        started_ = false;
    }

    // Returns false when the application should end.
    bool handle(const SDL_Event& e) {
        Stage& stage = window_.stage();
        Runtime& runtime = window_.runtime();
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_MOUSEMOTION:
                stage.mouseMove(e.motion.x, e.motion.y);
                runtime.requestFrame();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) stage.mouseDown(e.button.x, e.button.y);
                runtime.requestFrame();
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) stage.mouseUp(e.button.x, e.button.y);
                runtime.requestFrame();
                break;
            case SDL_WINDOWEVENT:
                runtime.requestFrame();
                // The system lost what the window showed: show it all again.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
                followClientSize();
                break;
            default:
                break;
        }
        return true;
    }

    void present() {
        Stage& stage = window_.stage();
        SDL_Surface* surface = renderer_ ? nullptr : SDL_GetWindowSurface(sdl_.get());
        // The frame is drawn straight on the window's own surface when that
        // holds pixels as the frame does, so that showing it copies nothing.
        const bool direct = surface && holdsFramePixels(surface) && surface->w == stage.stageWidth() &&
                            surface->h == stage.stageHeight();
        compositor_.drawOn(direct ? static_cast<std::uint32_t*>(surface->pixels) : nullptr,
                           direct ? surface->w : 0, direct ? surface->h : 0);
        const std::vector<PixelRect>& drawn = compositor_.update(stage);
        const RenderTarget& frame = *compositor_.frame();
        const bool everything = exposed_;
        exposed_ = false;
        if (drawn.empty() && !everything) return;
        if (renderer_) {
            presentThroughRenderer(frame, drawn);
            return;
        }
        if (!surface) {
            // The window lost its surface for good: fall back to a renderer.
            openRenderer();
            presentThroughRenderer(frame, {{0, 0, frame.width(), frame.height()}});
            return;
        }
        const PixelRect onSurface{0, 0, std::min(surface->w, frame.width()), std::min(surface->h, frame.height())};
        rects_.clear();
        for (const PixelRect& r : drawn) {
            const PixelRect c = r.intersected(onSurface);
            if (c.empty()) continue;
            if (!direct && !everything) copyToSurface(frame, c, surface);
            rects_.push_back(SDL_Rect{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0});
        }
        if (everything) {
            if (!direct) copyToSurface(frame, onSurface, surface);
            SDL_UpdateWindowSurface(sdl_.get());
        } else if (!rects_.empty()) {
            SDL_UpdateWindowSurfaceRects(sdl_.get(), rects_.data(), static_cast<int>(rects_.size()));
        }
    }

    // Whether a surface's pixels are laid out as the frame's: 32-bit words
    // with the colour in the low 24 bits, rows one after the other.
    static bool holdsFramePixels(const SDL_Surface* surface) {
        const Uint32 format = surface->format->format;
        return (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) && surface->pixels &&
               surface->pitch == surface->w * 4 && !SDL_MUSTLOCK(surface);
    }

    // The frame is opaque premultiplied ARGB, so its pixels are ordinary
    // ARGB8888 and copy as they are into the common 32-bit surfaces.
    static void copyToSurface(const RenderTarget& frame, const PixelRect& r, SDL_Surface* surface) {
        const std::uint32_t* src = frame.data() + static_cast<std::size_t>(r.y0) * frame.width() + r.x0;
        const int srcPitch = frame.width() * 4;
        auto* dst = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(r.y0) * surface->pitch +
                    static_cast<std::size_t>(r.x0) * surface->format->BytesPerPixel;
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        const Uint32 format = surface->format->format;
        if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + static_cast<std::size_t>(y) * surface->pitch,
                            src + static_cast<std::size_t>(y) * frame.width(), static_cast<std::size_t>(w) * 4);
        } else {
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, src, srcPitch, format, dst, surface->pitch);
        }
    }

    void presentThroughRenderer(const RenderTarget& frame, const std::vector<PixelRect>& drawn) {
        const int w = frame.width(), h = frame.height();
        bool everything = true;
        if (texture_ && textureWidth_ == w && textureHeight_ == h) {
            everything = false;
        } else {
            texture_.reset(
                SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h));
            textureWidth_ = w;
            textureHeight_ = h;
        }
        if (!texture_) return;
        if (everything) {
            SDL_UpdateTexture(texture_.get(), nullptr, frame.data(), w * 4);
        } else {
            for (const PixelRect& r : drawn) {
                const SDL_Rect rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
                SDL_UpdateTexture(texture_.get(), &rect, frame.data() + static_cast<std::size_t>(r.y0) * w + r.x0, w * 4);
            }
        }
        SDL_RenderClear(renderer_.get());
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer_.get());
    }

    Window& window_;
    bool started_ = false;
    // Declared window first: what is made for it goes before it.
    CHandle<SDL_Window, SDL_DestroyWindow> sdl_;
    CHandle<SDL_Renderer, SDL_DestroyRenderer> renderer_;
    CHandle<SDL_Texture, SDL_DestroyTexture> texture_;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    FrameCompositor compositor_;
    std::vector<SDL_Rect> rects_;
    bool exposed_ = true;
};

}  // namespace

std::unique_ptr<WindowBackend> createSdlWindowBackend(Window& window) { return std::make_unique<SdlWindow>(window); }

}  // namespace platform
