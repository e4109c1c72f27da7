/*
 * Reduces a list of damaged rectangles to a few disjoint ones inside given bounds. simplify clips
 * each rectangle and merges pairs that overlap or whose union wastes at most kMergeSlack pixels,
 * repeating until a pass finds none. Then, while more than kMaxRects remain, it joins the pair
 * whose union wastes least and folds in any rectangle that union now overlaps.
 */
#include "platform/render/DamageRegion.h"

#include <limits>

namespace platform {

namespace {

// Pixels the bounding union adds beyond the two areas; an overlap is subtracted twice, so
// overlapping pairs can give a negative value. Two 10x10 squares side by side give 200 - 100 - 100
// = 0.
long long addedByUnion(const PixelRect& a, const PixelRect& b) {
    return a.united(b).area() - a.area() - b.area();
}

}  // namespace

const std::vector<PixelRect>& DamageRegion::simplify(const PixelRect& bounds) {
    std::vector<PixelRect> rects;
    rects.reserve(rects_.size());
    for (const PixelRect& r : rects_) {
        PixelRect c = r.intersected(bounds);
        if (!c.empty()) rects.push_back(c);
    }
    // Overlapping or nearly adjacent rectangles become one. A union can
    // reach rectangles it did not touch before, so go round until nothing merges.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            // After a merge the last rectangle moves into slot j and j stays put, so the moved one
            // is tested as well.
            for (std::size_t j = i + 1; j < rects.size();) {
                if (rects[i].intersects(rects[j]) || addedByUnion(rects[i], rects[j]) <= kMergeSlack) {
                    rects[i] = rects[i].united(rects[j]);
                    rects[j] = rects.back();
                    rects.pop_back();
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
    while (rects.size() > static_cast<std::size_t>(kMaxRects)) {
        std::size_t bi = 0, bj = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                long long cost = addedByUnion(rects[i], rects[j]);
                if (cost < best) {
                    best = cost;
                    bi = i;
                    bj = j;
                }
            }
        rects[bi] = rects[bi].united(rects[bj]);
        rects[bj] = rects.back();
        rects.pop_back();
        // The union may now overlap others: fold those in as well.
        for (std::size_t j = 0; j < rects.size();) {
            if (j != bi && rects[bi].intersects(rects[j])) {
                rects[bi] = rects[bi].united(rects[j]);
                rects[j] = rects.back();
                rects.pop_back();
                // If bi was the last element it has just been moved into slot j, so bi follows it;
                // the scan restarts at 0 because the grown union may now meet rectangles already
                // passed.
                if (bi == rects.size()) bi = j;
                j = 0;
            } else {
                ++j;
            }
        }
    }
    rects_ = std::move(rects);
    return rects_;
}

}  // namespace platform
