/*
 * Maps the pixels of a draw's destination back through the inverse of its matrix to the source
 * bitmap, and hands out straight ARGB spans of what lands there. The constructor inverts the
 * matrix and marks the sampler valid only when both matrices are finite and the inverse exists.
 * For axis-aligned draws, prepareColumns works out each destination column's source column for one
 * area. rowSpan and fetch read those columns, so prepareColumns must run for the area before them.
 * fetch serves a span one of four ways: straight from the bitmap at unit scale, from a gathered
 * row, by nearest pixel, or bilinearly.
 */
#include "platform/render/BitmapSampler.h"

#include <algorithm>
#include <cmath>

#include "platform/render/PixelMath.h"

namespace platform {

// Floors both corners, so x from 0.5 to 2.5 gives columns 0 to 2 (end exclusive).
PixelRect PixelRect::of(const Rectangle& r) {
    return {pixel::floorToPixel(r.x), pixel::floorToPixel(r.y), pixel::floorToPixel(r.x + r.width),
            pixel::floorToPixel(r.y + r.height)};
}

// Floors the start and ceils the end, so every partly covered pixel is kept: 0.5 to 2.5 gives 0 to
// 3.
PixelRect PixelRect::covering(const Rectangle& r) {
    return {pixel::floorToPixel(r.x), pixel::floorToPixel(r.y), pixel::ceilToPixel(r.right()),
            pixel::ceilToPixel(r.bottom())};
}

namespace {

bool finite(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

// The integers x in [lo, hi) of `limit` for which from <= f0 + x * df < to.
void solveRange(double f0, double df, double from, double to, int lo, int hi, int& s, int& e) {
    double a, b;
    if (df == 0) {
        if (f0 >= from && f0 < to) {
            s = lo;
            e = hi;
        } else {
            s = e = lo;
        }
        return;
    }
    if (df > 0) {
        a = std::ceil((from - f0) / df);
        b = std::ceil((to - f0) / df);
    } else {
        a = std::floor((to - f0) / df) + 1;
        b = std::floor((from - f0) / df) + 1;
    }
    s = std::max(lo, pixel::toPixel(a));
    e = std::min(hi, pixel::toPixel(b));
    if (e < s) e = s;
}

// Indices just outside the source, from rounding at an edge, read the edge pixel.
inline int clampIndex(double v, int size) {
    int i = pixel::floorToPixel(v);
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

}  // namespace

BitmapSampler::BitmapSampler(const BitmapData& bitmap, const Matrix& m, bool smoothing)
    : bitmap_(bitmap), smoothing_(smoothing) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0 || !finite(m)) return;
    if (!m.invert(inv_) || !finite(inv_)) return;
    bounds_ = PixelRect::covering(m.transformRect(bitmap.rect()));
    axisAligned_ = m.b == 0 && m.c == 0;
    // At unit horizontal scale each destination column reads one fixed offset into the source row.
    // The vertical scale is free, since fetch picks each row separately.
    unitScale_ = axisAligned_ && inv_.a == 1.0 && !smoothing_;
    valid_ = true;
}

void BitmapSampler::prepareColumns(const PixelRect& area) {
    if (!axisAligned_) return;
    const int w = bitmap_.width();
    // u(x) = inv.a * (x + 0.5) + inv.tx: the source column under a destination pixel's centre.
    double u0 = inv_.a * 0.5 + inv_.tx;
    solveRange(u0, inv_.a, 0, w, area.x0, area.x1, colX0_, colX1_);
    if (smoothing_) return;
    if (unitScale_) {
        // With inv.tx = 3, u0 = 3.5 and the offset is 3, so column x reads source column x + 3.
        // The range is then cut so that x + 3 stays inside the row.
        colOffset_ = pixel::floorToPixel(u0);
        colX0_ = std::max(colX0_, -colOffset_);
        colX1_ = std::max(colX0_, std::min(colX1_, w - colOffset_));
        return;
    }
    // Clears the cached gathered row so fetch never reuses a row built from an older column table.
    gathered_ = {};
    cols_.resize(static_cast<std::size_t>(std::max(0, colX1_ - colX0_)));
    for (int x = colX0_; x < colX1_; ++x) cols_[x - colX0_] = clampIndex(u0 + inv_.a * x, w);
    // Only an exact 2x enlargement is checked for the pair pattern that gatherDoubled relies on.
    pairPhase_ = inv_.a == 0.5 ? doubledPhase(cols_) : -1;
}

void BitmapSampler::prefetchRow(int sy, int x0, int n) const {
    // Spans are short and every row starts on new cache lines: ask for the
    // next source row while this one is blended.
    if (sy >= bitmap_.height() || n <= 0) return;
    const std::uint32_t* row = bitmap_.pixels() + static_cast<std::size_t>(sy) * bitmap_.width();
    const int first = cols_[static_cast<std::size_t>(x0 - colX0_)];
    const int last = cols_[static_cast<std::size_t>(x0 - colX0_ + n - 1)];
    const int lo = std::min(first, last), hi = std::max(first, last);
    // Prefetches one hint per 16 pixels of 4 bytes, then the last column, so a span's ends are
    // both covered.
    for (int c = lo; c <= hi; c += 16) __builtin_prefetch(row + c);
    __builtin_prefetch(row + hi);
}

int BitmapSampler::doubledPhase(const std::vector<int>& cols) {
    // Twice as large, each source column usually covers two destination
    // columns. Which index starts a pair, if the whole walk keeps to pairs.
    const std::size_t n = cols.size();
    for (int phase = 0; phase < 2; ++phase) {
        bool pairs = true;
        // Phase 1 needs its first lone column to be followed by the next source column. For
        // example, cols {4,5,5,6,6} fail phase 0 but pass phase 1.
        if (phase == 1 && n > 1 && cols[1] != cols[0] + 1) pairs = false;
        for (std::size_t i = static_cast<std::size_t>(phase); pairs && i + 1 < n; i += 2)
            pairs = cols[i + 1] == cols[i] && (i + 2 >= n || cols[i + 2] == cols[i] + 1);
        if (pairs) return phase;
    }
    return -1;
}

void BitmapSampler::gatherDoubled(const std::uint32_t* srow, int first, int n, std::uint32_t* out) const {
    int i = 0;
    // A span starting on the second column of a pair writes that lone pixel first. The pairs after
    // it then read consecutive source pixels, one per pair.
    if (((first - pairPhase_) & 1) != 0) out[i++] = srow[cols_[static_cast<std::size_t>(first)]];
    if (i < n) {
        const std::uint32_t* __restrict s = srow + cols_[static_cast<std::size_t>(first + i)];
        const int pairs = (n - i) / 2;
        std::uint32_t* __restrict o = out + i;
        for (int j = 0; j < pairs; ++j) {
            o[2 * j] = s[j];
            o[2 * j + 1] = s[j];
        }
        i += 2 * pairs;
    }
    // An odd count ends with the first half of a pair.
    if (i < n) out[i] = srow[cols_[static_cast<std::size_t>(first + i)]];
}

bool BitmapSampler::rowSpan(int y, const PixelRect& area, int& x0, int& x1) const {
    const double py = y + 0.5;
    if (axisAligned_) {
        double v = inv_.d * py + inv_.ty;
        // Written as a negated test so that a NaN row coordinate also gives no span.
        if (!(v >= 0 && v < bitmap_.height())) return false;
        x0 = colX0_;
        x1 = colX1_;
        return x0 < x1;
    }
    // u and v are taken at column 0's centre; each later column adds inv.a and inv.b. The span is
    // where both stay inside the source.
    double u0 = inv_.a * 0.5 + inv_.c * py + inv_.tx;
    double v0 = inv_.b * 0.5 + inv_.d * py + inv_.ty;
    int us, ue, vs, ve;
    solveRange(u0, inv_.a, 0, bitmap_.width(), area.x0, area.x1, us, ue);
    solveRange(v0, inv_.b, 0, bitmap_.height(), area.x0, area.x1, vs, ve);
    x0 = std::max(us, vs);
    x1 = std::min(ue, ve);
    return x0 < x1;
}

const std::uint32_t* BitmapSampler::fetch(int y, int x0, int n) {
    if (bitmap_.solid()) {
        // One colour everywhere: a row of it serves every span.
        if (solidRow_ < n) {
            if (row_.size() < static_cast<std::size_t>(n)) row_.resize(static_cast<std::size_t>(n));
            std::fill_n(row_.data(), n, bitmap_.solidColor());
            solidRow_ = n;
        }
        return row_.data();
    }
    const int w = bitmap_.width(), h = bitmap_.height();
    const std::uint32_t* px = bitmap_.pixels();
    const double py = y + 0.5;
    if (unitScale_) {
        int sy = clampIndex(inv_.d * py + inv_.ty, h);
        // Returns a pointer into the bitmap itself. It stays in range because prepareColumns cut
        // the columns to the source row.
        return px + static_cast<std::size_t>(sy) * w + (x0 + colOffset_);
    }
    if (row_.size() < static_cast<std::size_t>(n)) row_.resize(static_cast<std::size_t>(n));
    std::uint32_t* out = row_.data();
    if (smoothing_) {
        for (int i = 0; i < n; ++i) {
            double cx = x0 + i + 0.5;
            out[i] = bilinear(inv_.a * cx + inv_.c * py + inv_.tx, inv_.b * cx + inv_.d * py + inv_.ty);
        }
        return out;
    }
    if (axisAligned_) {
        // Scaled up, neighbouring rows come from one source row: gather it once.
        const int sy = clampIndex(inv_.d * py + inv_.ty, h);
        // Rows scaled up from one source row reuse row_ unchanged when the span starts at the same
        // column and is no longer.
        if (sy == gathered_.sy && x0 == gathered_.x0 && n <= gathered_.n) return out;
        const std::uint32_t* srow = px + static_cast<std::size_t>(sy) * w;
        if (pairPhase_ >= 0) {
            gatherDoubled(srow, x0 - colX0_, n, out);
        } else {
            const int* cols = cols_.data() + (x0 - colX0_);
            for (int i = 0; i < n; ++i) out[i] = srow[cols[i]];
        }
        gathered_ = {sy, x0, n};
        prefetchRow(sy + 1, x0, n);
        return out;
    }
    // A rotated or skewed matrix takes the nearest pixel under each centre, one by one.
    const double u0 = inv_.a * 0.5 + inv_.c * py + inv_.tx;
    const double v0 = inv_.b * 0.5 + inv_.d * py + inv_.ty;
    for (int i = 0; i < n; ++i) {
        double x = x0 + i;
        int sx = clampIndex(u0 + inv_.a * x, w);
        int sy = clampIndex(v0 + inv_.b * x, h);
        out[i] = px[static_cast<std::size_t>(sy) * w + sx];
    }
    return out;
}

std::uint32_t BitmapSampler::bilinear(double u, double v) const {
    if (bitmap_.solid()) {
        // A colour whose alpha is 0 is returned as 0, the same result as the bilinear case gives.
        const std::uint32_t c = bitmap_.solidColor() | alphaOr();
        return (c >> 24) == 0 ? 0 : c;
    }
    const int w = bitmap_.width(), h = bitmap_.height();
    const std::uint32_t* px = bitmap_.pixels();
    const std::uint32_t opaque = alphaOr();
    // Shifts to pixel centres: u = 2.0 gives fu = 1.5, so columns 1 and 2 mix half and half.
    double fu = u - 0.5, fv = v - 0.5;
    double fx0 = std::floor(fu), fy0 = std::floor(fv);
    double tx = fu - fx0, ty = fv - fy0;
    int x0 = std::clamp(pixel::toPixel(fx0), 0, w - 1), x1 = std::clamp(pixel::toPixel(fx0) + 1, 0, w - 1);
    int y0 = std::clamp(pixel::toPixel(fy0), 0, h - 1), y1 = std::clamp(pixel::toPixel(fy0) + 1, 0, h - 1);
    const std::uint32_t samples[4] = {px[std::size_t(y0) * w + x0] | opaque, px[std::size_t(y0) * w + x1] | opaque,
                                      px[std::size_t(y1) * w + x0] | opaque, px[std::size_t(y1) * w + x1] | opaque};
    const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    // Mix premultiplied, so transparent neighbours add no colour.
    double acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        double a = (samples[k] >> 24) * weights[k];
        acc[3] += a;
        for (int c = 0; c < 3; ++c) acc[c] += ((samples[k] >> (8 * c)) & 0xFF) * a;
    }
    // Coverage under half a unit would round to alpha 0, so it returns transparent black rather
    // than dividing by almost nothing.
    if (acc[3] < 0.5) return 0;
    std::uint32_t out = pixel::clampChannel(acc[3]) << 24;
    // Dividing by the summed alpha turns the premultiplied mix back into straight colour.
    for (int c = 0; c < 3; ++c) out |= pixel::clampChannel(acc[c] / acc[3]) << (8 * c);
    return out;
}

}  // namespace platform
