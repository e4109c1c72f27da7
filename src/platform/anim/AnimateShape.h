#pragma once
#include <functional>
#include <memory>

#include "platform/anim/ShapeDrawing.h"
#include "platform/display/DisplayObject.h"

namespace platform {

// An instance of a vector drawing (a shape or a static text). It draws the
// drawing at the scale and rotation it is shown at; instances of one symbol
// share the drawing and its pictures. In a mask it draws the drawing's
// outline instead (every fill opaque), which `outline` makes when first
// needed; without one, the drawing itself.
class AnimateShape : public DisplayObject {
public:
    using OutlineMaker = std::function<std::shared_ptr<ShapeDrawing>()>;
    AnimateShape(Key key, std::shared_ptr<ShapeDrawing> drawing, OutlineMaker outline = {});
    static std::shared_ptr<AnimateShape> create(std::shared_ptr<ShapeDrawing> drawing, OutlineMaker outline = {}) {
        return std::make_shared<AnimateShape>(Key{}, std::move(drawing), std::move(outline));
    }

    const std::shared_ptr<ShapeDrawing>& drawing() const { return drawing_; }

    Rectangle localBounds() const override { return drawing_->bounds(); }
    void renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const override;
    // Draws the drawing bent by a nine-slice warp, then through `m`.
    void renderWarped(RenderTarget& target, const Matrix& m, const ShapeWarp& warp, const ColorTransform& ct) const;

private:
    // The drawing to draw into the target: the outline while it draws a mask.
    ShapeDrawing& drawingFor(const RenderTarget& target) const;

    std::shared_ptr<ShapeDrawing> drawing_;
    OutlineMaker makeOutline_;
    mutable std::shared_ptr<ShapeDrawing> outline_;
};

}  // namespace platform
