#include "platform/anim/AnimateShape.h"

namespace platform {

AnimateShape::AnimateShape(const RenderedShape& rendered) : bitmap_(std::make_shared<Bitmap>(rendered.bitmap)) {
    // A drawing takes no pointer of its own: the clip holding it does.
    mouseEnabled = false;
    mouseChildren = false;
    bitmap_->setX(rendered.x);
    bitmap_->setY(rendered.y);
    addChild(bitmap_);
}

}  // namespace platform
