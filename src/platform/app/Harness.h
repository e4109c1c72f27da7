#pragma once
#include <memory>

#include "platform/app/Application.h"
#include "platform/core/Runtime.h"
#include "platform/display/FrameCompositor.h"
#include "platform/display/Stage.h"
#include "platform/render/BitmapData.h"
#include "platform/render/RenderTarget.h"

namespace platform {

// Runs the player without a window system, for tests.
//
//   platform::Harness h;                // 800 by 600 white stage, clock at 0
//   ApplicationMain::start(h.stage());  // or add display objects yourself
//   h.advance(1000);                    // one second of loop updates
//   h.click(400, 300);                  // press and release at window coordinates
//   EXPECT_EQ(h.pixel(10, 10), 0xFFFFFFFFu);
//
// Each harness runs a fresh Runtime of its own (clock at 0, nothing posted,
// no timers, fresh asset system and caches), installed as the current one
// while the harness lives, with the random generator seeded with a fixed
// value. It hands the runtime no system backends, so the window lives in
// memory and the sound stays silent. Its application is the runtime's, so
// game code that resizes the window through
// Application::of(runtime)->window().resize(w, h) works: the stage takes the
// new size and sends "resize" on the next update (advance). Make one harness
// per test and keep it alive while the objects under test exist.
class Harness {
public:
    explicit Harness(int width = WindowAttributes::kDefaultWidth, int height = WindowAttributes::kDefaultHeight,
                     std::uint32_t background = 0xFFFFFF);
    explicit Harness(const WindowAttributes& attributes);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    Stage& stage() const { return window().stage(); }
    Window& window() const { return app_->window(); }
    Application& application() { return *app_; }
    Runtime& runtime() { return runtime_; }

    // The loop's clock in milliseconds.
    double now() const;
    // One update per frame interval (1000 / frame rate ms), the last one at
    // exactly now() + ms. With ms <= 0, one update at the current time, which
    // delivers posted work (load completions, window resizes) without
    // moving the clock.
    void advance(double ms);
    // The frame interval in milliseconds.
    double frameInterval() const;

    // Pointer input at window coordinates, delivered at once.
    void move(double x, double y);
    void press(double x, double y);
    void release(double x, double y);
    void click(double x, double y);  // press then release at the same point

    // The stage as the window would show it: its background colour, then
    // the display list. Un-premultiplied ARGB, the stage's size.
    BitmapData renderFrame();
    // Damage check: after every update, the frame is brought up to date by
    // drawing only what changed (as the window does, but cut into bands
    // however small the change, drawn side by side where the machine has
    // the cores) and compared with a full redraw in one piece; any
    // difference throws std::logic_error naming the frame and the first
    // pixel that differs. With `every` above 1, only one frame in `every` is
    // compared (the frame is still brought up to date by damage after every
    // update): a long run then costs a fraction, and a wrong area still
    // shows, as its pixels stay wrong until redrawn.
    void setCheckDamage(bool on, int every = 1);
    // The checked frames drawn from a copy of the still drawings beneath
    // the changing ones (see FrameCompositor).
    long framesFromStill() const { return framesFromStill_; }
    // The checked frames drawn in more than one band.
    long framesInBands() const { return framesInBands_; }

    // One pixel of a freshly rendered frame (for many pixels, keep the
    // result of renderFrame instead).
    std::uint32_t pixel(int x, int y);

private:
    void update(double nowMs);
    void compareWithFullRedraw();

    // First made, last gone: everything below runs on it.
    Runtime runtime_;
    Runtime::Scope scope_{runtime_};
    std::unique_ptr<Application> app_;
    std::unique_ptr<RenderTarget> target_;
    FrameCompositor compositor_;
    bool checkDamage_ = false;
    int checkEvery_ = 1;
    long checkedFrames_ = 0;  // named in a difference's message
    long framesFromStill_ = 0;
    long framesInBands_ = 0;
};

}  // namespace platform
