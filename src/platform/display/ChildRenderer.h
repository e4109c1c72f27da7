#pragma once
#include "platform/render/Geom.h"

namespace platform {

class RenderTarget;

// A container that draws its children itself (masks, filters, nine-slice
// scaling) instead of the compositor's plain walk over them in order.
class ChildRenderer {
public:
    virtual ~ChildRenderer() = default;
    // `m` maps the container's space to the target, `ct` is the colour
    // transform inherited down to its children.
    virtual void renderChildren(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const = 0;
};

}  // namespace platform
