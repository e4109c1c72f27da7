#pragma once
#include <vector>

#include "platform/render/Geom.h"

namespace platform {

// The parts of a frame that must be drawn again, as a few disjoint
// rectangles. Rectangles that overlap are merged, and so are those whose
// union costs little more than the two apart; past kMaxRects, the pair whose
// union adds the least is merged until kMaxRects are left.
class DamageRegion {
public:
    static constexpr int kMaxRects = 24;
    // Two rectangles whose union adds no more than this many pixels are
    // cheaper drawn as one: every drawing that meets a rectangle is clipped
    // and drawn once for it.
    static constexpr long long kMergeSlack = 2048;

    void add(const PixelRect& r) {
        if (!r.empty()) rects_.push_back(r);
    }
    void clear() { rects_.clear(); }
    bool empty() const { return rects_.empty(); }

    // Clips to `bounds` and makes the rectangles disjoint and few.
    const std::vector<PixelRect>& simplify(const PixelRect& bounds);
    const std::vector<PixelRect>& rects() const { return rects_; }

private:
    std::vector<PixelRect> rects_;
};

}  // namespace platform
