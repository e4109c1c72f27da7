/*
 * Stores a recorded list of drawing operations and replays them onto a RenderTarget. drawInto
 * walks the operations in stored order and maps each kind to one target call, so layer and mask
 * pushes and their pops reach the target in the order they were recorded.
 */
#include "platform/render/DrawPlan.h"

#include "platform/render/RenderTarget.h"
#include "platform/render/plan/DrawPlanOp.h"

namespace platform {

DrawPlan::DrawPlan() = default;
DrawPlan::~DrawPlan() = default;

void DrawPlan::clear() { ops_.clear(); }

bool DrawPlan::empty() const { return ops_.empty(); }

// Replay is const and does not consume the operations, so the same plan can be drawn into several
// targets.
void DrawPlan::drawInto(RenderTarget& target) const {
    for (const Op& op : ops_) {
        switch (op.kind) {
            case OpKind::Clear: target.clear(op.argb); break;
            case OpKind::Bitmap: target.drawBitmap(*op.bitmap, op.m, op.ct, op.blend, op.smoothing); break;
            case OpKind::Picture: target.drawPremultiplied(op.picture, op.x, op.y, op.ct, op.blend); break;
            case OpKind::Made: target.drawMade(op.area, op.x, op.y, op.count, op.version, op.ct, op.make); break;
            case OpKind::Layer: target.pushLayer(); break;
            case OpKind::ProcessedLayer: target.pushProcessedLayer(op.count, 0); break;
            case OpKind::Mask: target.pushMaskLayer(); break;
            case OpKind::PopLayer: target.popLayer(op.ct, op.blend, op.process); break;
            case OpKind::PopMask: target.popMaskLayer(); break;
        }
    }
}

}  // namespace platform
