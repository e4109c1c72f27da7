#pragma once
#include <memory>

#include "platform/anim/ShapeDrawing.h"
#include "platform/display/DisplayObject.h"

namespace platform {

// An instance of a vector drawing (a shape or a static text). It draws the
// drawing at the scale and rotation it is shown at; instances of one symbol
// share the drawing and its pictures.
class AnimateShape : public DisplayObject {
public:
    AnimateShape(Key key, std::shared_ptr<ShapeDrawing> drawing);
    static std::shared_ptr<AnimateShape> create(std::shared_ptr<ShapeDrawing> drawing) {
        return std::make_shared<AnimateShape>(Key{}, std::move(drawing));
    }

    const std::shared_ptr<ShapeDrawing>& drawing() const { return drawing_; }

    Rectangle localBounds() const override { return drawing_->bounds(); }
    void renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const override;
    // Draws the drawing bent by a nine-slice warp, then through `m`.
    void renderWarped(RenderTarget& target, const Matrix& m, const ShapeWarp& warp, const ColorTransform& ct) const;

private:
    std::shared_ptr<ShapeDrawing> drawing_;
};

}  // namespace platform
