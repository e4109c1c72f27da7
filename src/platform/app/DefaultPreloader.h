#pragma once
#include <memory>

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"

namespace platform {

// The stock progress display shown while the first libraries load: a thin
// bar across the middle of the stage whose filled part follows the progress.
class DefaultPreloader : public Sprite {
public:
    static constexpr double BAR_WIDTH = 200;
    static constexpr double BAR_HEIGHT = 4;
    static constexpr std::uint32_t TRACK_COLOR = 0xFFD8D8D8;
    static constexpr std::uint32_t FILL_COLOR = 0xFF707070;

    explicit DefaultPreloader(Key key);
    static std::shared_ptr<DefaultPreloader> create() { return std::make_shared<DefaultPreloader>(Key{}); }

    // Progress as a part of a whole; a total of 0 or less shows nothing filled.
    void update(double loaded, double total);
    // Centres the bar on a stage of that size.
    void layout(int stageWidth, int stageHeight);

    double progress() const { return progress_; }

private:
    std::shared_ptr<Bitmap> track_;
    std::shared_ptr<Bitmap> fill_;
    double progress_ = 0;
};

}  // namespace platform
