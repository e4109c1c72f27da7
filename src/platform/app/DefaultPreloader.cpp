/*
 * Draws a progress bar from two one-pixel bitmaps scaled to size: the track at full width, and the
 * fill scaled to the progress; layout centres the bar.
 */
#include "platform/app/DefaultPreloader.h"

#include <cmath>

namespace platform {

DefaultPreloader::DefaultPreloader(Key key)
    : Sprite(key),
      track_(Bitmap::create(std::make_shared<BitmapData>(1, 1, false, TRACK_COLOR))),
      fill_(Bitmap::create(std::make_shared<BitmapData>(1, 1, false, FILL_COLOR))) {
    // One-pixel bitmaps stretched to size: nearest sampling keeps them solid.
    track_->setScaleX(BAR_WIDTH);
    track_->setScaleY(BAR_HEIGHT);
    fill_->setScaleX(0);
    fill_->setScaleY(BAR_HEIGHT);
    fill_->visible = false;
    addChild(track_);
    addChild(fill_);
}

void DefaultPreloader::update(double loaded, double total) {
    double p = total > 0 ? loaded / total : 0;
    progress_ = p > 1 ? 1 : (p > 0 ? p : 0);  // NaN counts as nothing loaded
    double w = BAR_WIDTH * progress_;
    // The fill shows only from one pixel wide: loaded 1 of 500 gives w 0.4 and stays hidden, while
    // 250 of 500 gives 100.
    fill_->visible = w >= 1;
    if (fill_->visible) fill_->setScaleX(w);
}

void DefaultPreloader::layout(int stageWidth, int stageHeight) {
    // Floored so the bar sits on whole pixels: a stage 801 wide gives x 300.
    setX(std::floor((stageWidth - BAR_WIDTH) / 2));
    setY(std::floor((stageHeight - BAR_HEIGHT) / 2));
}

}  // namespace platform
