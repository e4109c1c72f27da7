/*
 * Holds the pixel limit that a group of drawings shares and raises it as they draw into larger
 * targets. It decides from frame counts and the movie clock when a shown view is kept, and counts
 * recorded frames to drop the pictures left unshown.
 */
#include "platform/anim/PictureBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/anim/ShapeDrawing.h"
#include "platform/render/RenderTarget.h"

namespace platform {

void PictureBudget::fitTarget(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // With the default four screens, a 1920 by 1080 target gives 8294400 pixels, just under
    // kMaxPixels (8388608); the limit only grows, so a smaller target later leaves it as it was.
    const double pixels = screens_ * static_cast<double>(width) * static_cast<double>(height);
    if (!(pixels > 0)) return;
    const auto cap = static_cast<std::size_t>(std::min(pixels, static_cast<double>(kMaxPixels)));
    maxPixels_ = std::max(maxPixels_, cap);
}

void PictureBudget::setMovieClock(std::function<double()> now, double movieFrameMs) {
    movieNow_ = std::move(now);
    movieFrameMs_ = movieFrameMs;
}

double PictureBudget::movieTime() const {
    if (!movieNow_ || !(movieFrameMs_ > 0)) return std::numeric_limits<double>::quiet_NaN();
    return movieNow_();
}

bool PictureBudget::lastsToKeep(int frames, double firstTime, double lastTime) const {
    // Shown across more than a frame of its movie, the view is not one
    // that changes with every frame, however many frames the stage drew.
    if (std::isfinite(firstTime) && std::isfinite(lastTime)) return frames >= 2 && lastTime - firstTime >= movieFrameMs_;
    // Without finite times, a view shown in three frames is kept.
    return frames >= 3;
}

void PictureBudget::countFrame(const RenderTarget& target) {
    if (target.recordingNumber() == frameRecording_) return;
    frameRecording_ = target.recordingNumber();
    // From frame 31 on, each counted frame drops pictures last shown more than kIdleFrames frames
    // before it.
    if (++frames_ <= kIdleFrames) return;
    for (ShapeDrawing* d : drawings_) d->dropShownBefore(frames_ - kIdleFrames);
}

}  // namespace platform
