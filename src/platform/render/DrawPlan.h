#pragma once
#include <cstdint>
#include <vector>

namespace platform {

class RenderTarget;

// What a walk over a display list draws, kept to be drawn later: a frame is
// walked once and then drawn in bands, each by a target of its own that
// draws on the same pixels within its band (RenderTarget::setPlan). The
// pictures a plan draws must stay as they are, and live, until it is drawn.
class DrawPlan {
public:
    DrawPlan();
    ~DrawPlan();
    DrawPlan(const DrawPlan&) = delete;
    DrawPlan& operator=(const DrawPlan&) = delete;

    void clear();
    bool empty() const;
    // Makes the calls the walk made, in order, on `target`, which draws
    // within its own clip. Several targets may draw one plan at once.
    void drawInto(RenderTarget& target) const;

private:
    friend class RenderTarget;
    enum class OpKind : std::uint8_t { Clear, Bitmap, Picture, Made, Layer, ProcessedLayer, Mask, PopLayer, PopMask };
    struct Op;
    std::vector<Op> ops_;
};

}  // namespace platform
