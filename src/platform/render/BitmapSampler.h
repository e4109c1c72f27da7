#pragma once
#include <cstdint>
#include <vector>

#include "platform/render/BitmapData.h"
#include "platform/render/Geom.h"

namespace platform {

// Walks the destination pixels that a bitmap covers when drawn through a
// matrix: a destination pixel takes the source pixel under its centre
// (nearest neighbour) or, with smoothing, a bilinear mix around it. Spans
// come row by row as straight ARGB pixels; for an unscaled, unrotated bitmap
// they point straight into its rows, so nothing is copied.
class BitmapSampler {
public:
    BitmapSampler(const BitmapData& bitmap, const Matrix& m, bool smoothing);

    // False when nothing can be drawn (empty bitmap, flat or broken matrix).
    bool valid() const { return valid_; }
    // 0xFF000000 for an opaque bitmap: its pixels count as fully opaque.
    std::uint32_t alphaOr() const { return bitmap_.transparent() ? 0 : 0xFF000000u; }
    // The destination pixels the bitmap may touch.
    PixelRect bounds() const { return bounds_; }

    // Calls fn(y, x, n, pixels) for every non-empty span within `clip`.
    template <class Fn>
    void forEachSpan(const PixelRect& clip, Fn&& fn) {
        if (!valid_) return;
        PixelRect area = bounds_.intersected(clip);
        if (area.empty()) return;
        prepareColumns(area);
        for (int y = area.y0; y < area.y1; ++y) {
            int x0 = 0, x1 = 0;
            if (!rowSpan(y, area, x0, x1)) continue;
            fn(y, x0, x1 - x0, fetch(y, x0, x1 - x0));
        }
    }

private:
    void prepareColumns(const PixelRect& area);
    bool rowSpan(int y, const PixelRect& area, int& x0, int& x1) const;
    const std::uint32_t* fetch(int y, int x0, int n);
    std::uint32_t bilinear(double u, double v) const;
    void prefetchRow(int sy, int x0, int n) const;
    static int doubledPhase(const std::vector<int>& cols);
    void gatherDoubled(const std::uint32_t* srow, int first, int n, std::uint32_t* out) const;

    const BitmapData& bitmap_;
    Matrix inv_;
    bool smoothing_;
    bool valid_ = false;
    bool axisAligned_ = false;
    bool unitScale_ = false;  // axis aligned with one source column per destination column
    PixelRect bounds_;
    // Axis-aligned walks: the column span and each column's source x.
    int colX0_ = 0, colX1_ = 0;
    int colOffset_ = 0;
    std::vector<int> cols_;
    int pairPhase_ = -1;  // at twice the size: the index in cols_ where pairs start, else -1
    std::vector<std::uint32_t> row_;
    int solidRow_ = -1;  // how much of row_ holds a solid bitmap's colour
    // The source row and destination span that row_ holds for an axis-aligned scaled walk.
    struct Gathered {
        int sy = -1, x0 = 0, n = 0;
    } gathered_;
};

}  // namespace platform
