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
    drawingFor(target).draw(target, m, nullptr, ct);
}

void AnimateShape::renderWarped(RenderTarget& target, const Matrix& m, const ShapeWarp& warp,
                                const ColorTransform& ct) const {
    drawingFor(target).draw(target, m, &warp, ct);
}

}  // namespace platform
