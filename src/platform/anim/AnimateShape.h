#pragma once
#include "platform/anim/ShapeRenderer.h"
#include "platform/display/DisplayObject.h"

namespace platform {

// An instance of a vector drawing (a shape or a static text): the drawing's
// cached picture, shown by a bitmap child placed where the picture's corner
// lies in the drawing's space. Instances of one symbol share the picture.
class AnimateShape : public DisplayObjectContainer {
public:
    explicit AnimateShape(const RenderedShape& rendered);

    const BitmapDataPtr& bitmapData() const { return bitmap_->bitmapData; }

private:
    std::shared_ptr<Bitmap> bitmap_;
};

}  // namespace platform
