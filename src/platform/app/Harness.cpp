/*
 * Builds a seeded runtime with an application and window, then drives it by hand: advance() feeds
 * the runtime fixed-interval clock values, and each update can also run the optional damage check.
 * The damage check keeps a FrameCompositor's frame current and compares it with a full redraw into
 * target_. renderFrame() reuses that same target_ and copies the result out as a bitmap.
 */
#include "platform/app/Harness.h"

#include <sstream>
#include <stdexcept>

#include "platform/core/Runtime.h"
#include "platform/display/DisplayRenderer.h"

namespace platform {

namespace {

// Fixed so that anything random (decoration layers) repeats from run to run.
constexpr std::uint32_t HARNESS_SEED = 9;

WindowAttributes sizedAttributes(int width, int height, std::uint32_t background) {
    WindowAttributes a;
    a.width = width;
    a.height = height;
    a.frameRate = kDefaultFrameRate;
    // Only the colour bits are kept, so an alpha byte is dropped: 0xFF336699 becomes 0x336699.
    a.context.background = static_cast<int>(background & 0xFFFFFF);
    return a;
}

}  // namespace

Harness::Harness(int width, int height, std::uint32_t background)
    : Harness(sizedAttributes(width, height, background)) {}

Harness::Harness(const WindowAttributes& attributes) {
    runtime_.seed(HARNESS_SEED);
    app_ = std::make_unique<Application>(runtime_);
    app_->createWindow(attributes);
}

// The explicit reset destroys the application before compositor_ and target_, which are declared
// after it and would otherwise be destroyed first.
Harness::~Harness() {
    // The stage and everything on it go first, then the runtime with the
    // posted work and timers of the objects under test.
    app_.reset();
}

double Harness::now() const { return runtime_.now(); }

double Harness::frameInterval() const {
    // A rate of zero or less falls back to kDefaultFrameRate; at 60 the interval is 1000 / 60 ≈
    // 16.67 ms.
    double rate = stage().frameRate;
    return 1000.0 / (rate > 0 ? rate : kDefaultFrameRate);
}

void Harness::setCheckDamage(bool on, int every) {
    checkDamage_ = on;
    // Values below 2, including zero and negatives, mean every frame is compared.
    checkEvery_ = every > 1 ? every : 1;
    // Three bands: the cuts fall off the middle, through whatever lies there.
    compositor_.setBanding(on ? 3 : 0, on ? 0 : FrameCompositor::kBandPixels);
}

void Harness::update(double nowMs) {
    runtime_.update(nowMs);
    if (checkDamage_) compareWithFullRedraw();
}

void Harness::compareWithFullRedraw() {
    Stage& s = stage();
    // The compositor runs on every update, so its frame keeps following damage even on updates
    // that are not compared.
    const bool drawn = !compositor_.update(s).empty();
    ++checkedFrames_;
    if (drawn && compositor_.stillDrawings() > 0) ++framesFromStill_;
    if (compositor_.bandsDrawn() > 1) ++framesInBands_;
    // With every = 3, only checked frames 3, 6, 9 and so on go on to the full redraw.
    if (checkedFrames_ % checkEvery_ != 0) return;
    if (!target_ || target_->width() != s.stageWidth() || target_->height() != s.stageHeight())
        target_ = std::make_unique<RenderTarget>(s.stageWidth(), s.stageHeight());
    renderStage(s, *target_);
    const RenderTarget& kept = *compositor_.frame();
    const std::uint32_t* a = kept.data();
    const std::uint32_t* b = target_->data();
    const std::size_t n = static_cast<std::size_t>(s.stageWidth()) * s.stageHeight();
    // Index i maps to x = i % width and y = i / width; on an 800-wide stage, i = 1605 is (5, 2).
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        std::ostringstream why;
        why << "frame " << checkedFrames_ << " at " << now() << " ms: the damage-driven frame differs from a full "
            << "redraw at (" << i % s.stageWidth() << ", " << i / s.stageWidth() << "): " << std::hex << a[i]
            << " instead of " << b[i];
        throw std::logic_error(why.str());
    }
}

void Harness::advance(double ms) {
    const double start = runtime_.now();
    if (ms <= 0) {
        update(start);
        return;
    }
    const double end = start + ms;
    const double step = frameInterval();
    // Times are counted from the start so that steps do not drift.
    for (long k = 1;; ++k) {
        // From start 0 with ms 50 and a step of about 16.67, updates run near 16.67 and 33.33; the
        // step that reaches 50 breaks the loop, and the final update lands exactly at end.
        double t = start + step * static_cast<double>(k);
        if (t >= end) break;
        update(t);
    }
    update(end);
}

void Harness::move(double x, double y) { stage().mouseMove(x, y); }
void Harness::press(double x, double y) { stage().mouseDown(x, y); }
void Harness::release(double x, double y) { stage().mouseUp(x, y); }

// No update runs between press and release, so both land within the same frame.
void Harness::click(double x, double y) {
    press(x, y);
    release(x, y);
}

BitmapData Harness::renderFrame() {
    Stage& s = stage();
    // The target is shared with the damage check; it is rebuilt only when the stage size changed.
    if (!target_ || target_->width() != s.stageWidth() || target_->height() != s.stageHeight())
        target_ = std::make_unique<RenderTarget>(s.stageWidth(), s.stageHeight());
    renderStage(s, *target_);
    BitmapData frame(s.stageWidth(), s.stageHeight(), true, 0);
    target_->copyTo(frame);
    return frame;
}

// Every call renders the whole stage.
std::uint32_t Harness::pixel(int x, int y) { return renderFrame().getPixel32(x, y); }

}  // namespace platform
