// Walks the display list into a render target: matrices and colour
// transforms concatenate from the root down, containers draw their children
// in order, and groups that must be flattened first go through a layer.

#include "platform/display/DisplayRenderer.h"

#include "platform/display/ChildRenderer.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Stage.h"
#include "platform/render/BlendModes.h"
#include "platform/render/PixelMath.h"
#include "platform/render/RenderTarget.h"

namespace platform {

namespace {

void renderContents(const DisplayObject& object, RenderTarget& target, const Matrix& m, const ColorTransform& ct) {
    if (auto* button = dynamic_cast<const SimpleButton*>(&object)) {
        // Only the state the pointer selects shows; the hit-test state never does.
        if (const DisplayObject* state = button->currentState()) renderDisplayObject(*state, target, m, ct);
        return;
    }
    target.setDrawingObject(object.id());
    object.renderContent(target, m, ct);
    if (auto* container = dynamic_cast<const DisplayObjectContainer*>(&object)) {
        if (auto* own = dynamic_cast<const ChildRenderer*>(&object)) {
            own->renderChildren(target, m, ct);
            return;
        }
        for (const DisplayObjectPtr& child : container->children())
            if (child) renderDisplayObject(*child, target, m, ct);
    }
}

bool isGroup(const DisplayObject& object) {
    if (dynamic_cast<const SimpleButton*>(&object)) return true;
    auto* container = dynamic_cast<const DisplayObjectContainer*>(&object);
    return container && container->numChildren() > 0;
}

// Children blended with "alpha" or "erase" cut what lies under them. They
// act on their parent's layer, never on what lies under the parent: a
// parent that holds such a child is drawn as a layer, as the usual
// platforms require of it, so the frame never shows a hole.
bool cuts(const DisplayObject* child) {
    return child && child->visible && (child->blendMode == BlendMode::ALPHA || child->blendMode == BlendMode::ERASE);
}

bool punchesHoles(const DisplayObject& object) {
    if (auto* button = dynamic_cast<const SimpleButton*>(&object)) return cuts(button->currentState());
    auto* container = dynamic_cast<const DisplayObjectContainer*>(&object);
    if (!container) return false;
    for (const DisplayObjectPtr& child : container->children())
        if (cuts(child.get())) return true;
    return false;
}

}  // namespace

void renderDisplayRoot(const DisplayObject& object, RenderTarget& target, const Matrix& m, const ColorTransform& ct,
                       BlendMode blend) {
    // Within a mask only the shapes drawn count: nothing needs a layer.
    if (target.coverageOnly()) {
        renderContents(object, target, m, ct);
        return;
    }
    const bool holes = punchesHoles(object);
    if (blend == BlendMode::NORMAL && holes) blend = BlendMode::LAYER;
    // A group with a plain colour transform can pass the transform down to
    // its leaves; one with "layer" and a transform, or another blend mode,
    // is flattened first so the transform and blend act on the whole.
    bool direct = blend == BlendMode::NORMAL ||
                  (blend == BlendMode::LAYER && ((ct.isIdentity() && !holes) || !isGroup(object)));
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct)) return;
    if (direct) {
        renderContents(object, target, m, ct);
        return;
    }
    target.setDrawingObject(object.id());
    target.pushLayer();
    renderContents(object, target, m, ColorTransform{});
    target.popLayer(ct, blend == BlendMode::LAYER ? BlendMode::NORMAL : blend);
}

void renderDisplayObject(const DisplayObject& object, RenderTarget& target, const Matrix& base,
                         const ColorTransform& ct) {
    if (!object.visible) return;
    renderDisplayRoot(object, target, object.matrix().concat(base), ct.concat(object.colorTransform()),
                      object.blendMode);
}

void renderStage(const Stage& stage, RenderTarget& target) {
    target.clear(0xFF000000u | stage.color);
    // Nothing lies under the stage but its colour: its own blend mode has
    // nothing to act on.
    if (stage.visible) renderDisplayRoot(stage, target, stage.matrix(), stage.colorTransform(), BlendMode::NORMAL);
}

void drawToBitmap(BitmapData& bitmap, const DisplayObject& source, const Matrix* matrix, const ColorTransform* ct,
                  BlendMode blend, const Rectangle* clip, bool smoothing) {
    bitmap.drawThroughTarget(clip, [&](RenderTarget& target, const PixelRect& area) {
        Matrix m = matrix ? *matrix : Matrix{};
        m.translate(-area.x0, -area.y0);
        renderDisplayRoot(source, target, m, ct ? *ct : ColorTransform{}, blend);
    });
}

}  // namespace platform
