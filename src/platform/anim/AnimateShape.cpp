/*
 * Hands an instance's shared vector drawing to its draw call, with no warp for ordinary rendering
 * or with a nine-slice warp supplied by the caller.
 */
#include "platform/anim/AnimateShape.h"

namespace platform {

AnimateShape::AnimateShape(Key key, std::shared_ptr<ShapeDrawing> drawing)
    : DisplayObject(key), drawing_(std::move(drawing)) {}

void AnimateShape::renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    // The null warp draws the drawing unbent, through `m` alone.
    drawing_->draw(target, m, nullptr, ct);
}

void AnimateShape::renderWarped(RenderTarget& target, const Matrix& m, const ShapeWarp& warp,
                                const ColorTransform& ct) const {
    drawing_->draw(target, m, &warp, ct);
}

}  // namespace platform
