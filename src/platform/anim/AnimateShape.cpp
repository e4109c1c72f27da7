#include "platform/anim/AnimateShape.h"

#include "platform/render/RenderTarget.h"

namespace platform {

AnimateShape::AnimateShape(Key key, std::shared_ptr<ShapeDrawing> drawing, OutlineMaker outline)
    : DisplayObject(key), drawing_(std::move(drawing)), makeOutline_(std::move(outline)) {}

ShapeDrawing& AnimateShape::drawingFor(const RenderTarget& target) const {
    if (!target.coverageOnly()) return *drawing_;
    if (!outline_ && makeOutline_) outline_ = makeOutline_();
    return outline_ ? *outline_ : *drawing_;
}

void AnimateShape::renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    draw(target, m, nullptr, ct);
}

void AnimateShape::renderWarped(RenderTarget& target, const Matrix& m, const ShapeWarp& warp,
                                const ColorTransform& ct) const {
    draw(target, m, &warp, ct);
}

void AnimateShape::draw(RenderTarget& target, const Matrix& m, const ShapeWarp* warp, const ColorTransform& ct) const {
    ShapeDrawing::Placed p = drawingFor(target).picture(m, warp, target.width(), target.height());
    if (!p.bitmap || p.bitmap->width() == 0) return;
    target.hold(p.bitmap);
    // The picture is made for this matrix: it is copied pixel for pixel.
    target.drawBitmap(*p.bitmap, Matrix{1, 0, 0, 1, double(p.x), double(p.y)}, ct);
}

}  // namespace platform
