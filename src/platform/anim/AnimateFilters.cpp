/*
 * Turns the filter arrays of a timeline record into compositor filters. Elements reads an array's
 * numbers by position, and a missing element takes the filter's default. bitmapFiltersOf walks the
 * records in order and counts the blur passes of each blur, shadow and glow. The first filter that
 * does not fit ends the chain and sets `cut`.
 */
#include "platform/anim/AnimateFilters.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The filter array's elements after its kind, read in order.
class Elements {
public:
    explicit Elements(const std::vector<double>& v) : v_(v) {}
    double number(double fallback) {
        // Past the end this gives the fallback, yet the index still moves on, so every later read
        // also gets its own fallback.
        const double d = i_ < v_.size() ? v_[i_] : fallback;
        ++i_;
        return d;
    }
    int integer(int fallback) {
        const double d = number(fallback);
        // NaN or infinity gives the fallback; the clamp keeps the cast in int range, so 3e9 reads
        // 1000000.
        return std::isfinite(d) ? static_cast<int>(std::clamp(d, -1.0e6, 1.0e6)) : fallback;
    }
    bool flag(bool fallback) { return number(fallback ? 1 : 0) != 0; }
    std::uint32_t rgb(std::uint32_t fallback) {
        const double d = number(fallback);
        // The clamp keeps the cast within long long; the mask keeps the low 24 bits, so 0x1FF0000
        // reads 0xFF0000.
        return static_cast<std::uint32_t>(static_cast<long long>(std::clamp(d, -1.0e15, 1.0e15))) & 0xFFFFFFu;
    }

private:
    const std::vector<double>& v_;
    std::size_t i_ = 0;
};

// What a drop shadow and a glow share, in the order both arrays give it.
template <class Shadow>
void readShadow(Elements& e, Shadow& f) {
    f.color = e.rgb(f.color);
    f.alpha = e.number(f.alpha);
    f.blurX = e.number(f.blurX);
    f.blurY = e.number(f.blurY);
    f.strength = e.number(f.strength);
    f.quality = e.integer(f.quality);
    f.inner = e.flag(f.inner);
    f.knockout = e.flag(f.knockout);
}

}  // namespace

std::vector<BitmapFilter> bitmapFiltersOf(const std::vector<AnimateFilter>& filters, bool* cut) {
    std::vector<BitmapFilter> out;
    int passes = 0;
    // Whether a filter that blurs `quality` times over still fits the chain.
    auto fits = [&](int quality) {
        // The passes of a filter that does not fit are added too, but the loop then stops, so the
        // total is never used again.
        passes += filters::passesOf(quality);
        return passes <= kMaxChainPasses;
    };
    if (cut) *cut = false;
    for (const AnimateFilter& f : filters) {
        // The 17th record sets `cut` before it is read.
        if (out.size() == kMaxFilters) {
            if (cut) *cut = true;
            break;
        }
        const std::size_t before = out.size();
        Elements e(f.values);
        switch (f.kind) {
            case AnimateFilter::Kind::Blur: {
                BlurFilter b;
                b.blurX = e.number(b.blurX);
                b.blurY = e.number(b.blurY);
                b.quality = e.integer(b.quality);
                if (fits(b.quality)) out.emplace_back(b);
                break;
            }
            case AnimateFilter::Kind::ColorMatrix: {
                ColorMatrixFilter c;
                for (double& v : c.matrix) v = e.number(v);
                out.emplace_back(c);
                break;
            }
            case AnimateFilter::Kind::DropShadow: {
                DropShadowFilter d;
                d.distance = e.number(d.distance);
                d.angle = e.number(d.angle);
                readShadow(e, d);
                d.hideObject = e.flag(d.hideObject);
                if (fits(d.quality)) out.emplace_back(d);
                break;
            }
            case AnimateFilter::Kind::Glow: {
                GlowFilter g;
                readShadow(e, g);
                if (fits(g.quality)) out.emplace_back(g);
                break;
            }
        }
        // Only a failed fits() leaves nothing appended, because a colour matrix is always appended
        // and adds no passes.
        if (out.size() == before) {
            if (cut) *cut = true;
            break;
        }
    }
    return out;
}

}  // namespace platform
