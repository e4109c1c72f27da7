#pragma once
#include <cstdint>

#include "platform/render/BitmapData.h"
#include "platform/render/DrawPlan.h"
#include "platform/render/Geom.h"
#include "platform/render/RenderTarget.h"

namespace platform {

// One call kept in a plan: what the target is to do, and with what. Only the
// target that fills a plan and the plan that plays it back read it.
struct DrawPlan::Op {
    OpKind kind = OpKind::Clear;
    BlendMode blend = BlendMode::NORMAL;
    bool smoothing = false;
    int x = 0, y = 0;
    int count = 0;  // a processed layer's reach, or a made picture's rows at a time
    std::uint32_t argb = 0;
    std::uint64_t version = 0;
    const BitmapData* bitmap = nullptr;
    Matrix m;
    ColorTransform ct;
    PixelRect area;
    RenderTarget::Premultiplied picture;
    RenderTarget::RowMaker make;
    RenderTarget::LayerProcess process;
};

}  // namespace platform
