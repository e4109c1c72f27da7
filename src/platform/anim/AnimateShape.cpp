#include "platform/anim/AnimateShape.h"

#include "platform/render/RenderTarget.h"

namespace platform {

AnimateShape::AnimateShape(Key key, std::shared_ptr<ShapeDrawing> drawing)
    : DisplayObject(key), drawing_(std::move(drawing)) {}

void AnimateShape::renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    draw(target, m, nullptr, ct);
}

void AnimateShape::renderWarped(RenderTarget& target, const Matrix& m, const ShapeWarp& warp,
                                const ColorTransform& ct) const {
    draw(target, m, &warp, ct);
}

void AnimateShape::draw(RenderTarget& target, const Matrix& m, const ShapeWarp* warp, const ColorTransform& ct) const {
    ShapeDrawing::Placed p = drawing_->picture(m, warp, target.width(), target.height());
    if (!p.bitmap || p.bitmap->width() == 0) return;
    target.hold(p.bitmap);
    // The picture is made for this matrix: it is copied pixel for pixel.
    target.drawBitmap(*p.bitmap, Matrix{1, 0, 0, 1, double(p.x), double(p.y)}, ct);
}

}  // namespace platform
