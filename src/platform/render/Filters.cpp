#include "platform/render/Filters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/render/PixelMath.h"

namespace platform::filters {

namespace {

// Beyond these a filter only costs time: no blur spreads further than this
// many pixels per pass, no shadow moves further, and no quality makes more passes.
constexpr int kMaxRadius = 512;
constexpr double kMaxOffset = 100000;
constexpr int kMaxPasses = 15;
// However long a chain, a margin or a reach never needs to pass this.
constexpr int kMaxMargin = 1 << 20;

// One channel of an image, 0..255 per pixel.
using Plane = std::vector<int>;

// Box blurs a run of n values spaced `step` apart; values beyond either end read `outside`.
void blurRun(int* v, int n, std::size_t step, int r, int outside, std::vector<int>& line) {
    line.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i) * step];
    auto at = [&](int i) { return i < 0 || i >= n ? outside : line[static_cast<std::size_t>(i)]; };
    const int box = 2 * r + 1;
    long sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
        v[static_cast<std::size_t>(i) * step] = static_cast<int>((sum + box / 2) / box);
        sum += at(i + r + 1) - at(i - r);
    }
}

void blurPlane(Plane& p, int w, int h, int rx, int ry, int passes, int outside) {
    std::vector<int> line;
    for (int pass = 0; pass < passes; ++pass) {
        if (rx > 0)
            for (int y = 0; y < h; ++y) blurRun(p.data() + static_cast<std::size_t>(y) * w, w, 1, rx, outside, line);
        if (ry > 0)
            for (int x = 0; x < w; ++x) blurRun(p.data() + x, h, static_cast<std::size_t>(w), ry, outside, line);
    }
}

std::uint32_t scaled(std::uint32_t p, std::uint32_t k) {
    return (pixel::div255((p >> 24) * k) << 24) | (pixel::div255(((p >> 16) & 0xFF) * k) << 16) |
           (pixel::div255(((p >> 8) & 0xFF) * k) << 8) | pixel::div255((p & 0xFF) * k);
}

int clampOffset(double v) { return static_cast<int>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, -kMaxOffset, kMaxOffset))); }

Margins shadowMargins(const Shadow& s) {
    if (s.inner) return {};
    const int sx = s.radiusX * s.passes, sy = s.radiusY * s.passes;
    return {std::max(0, sx - s.dx), std::max(0, sy - s.dy), std::max(0, sx + s.dx), std::max(0, sy + s.dy)};
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

int blurRadius(double blur, double scale) {
    const double pixels = blur * scale;
    if (!(pixels > 0)) return 0;
    return static_cast<int>(std::min<double>(kMaxRadius, std::floor(pixels / 2)));
}

int passesOf(int quality) { return std::clamp(quality, 0, kMaxPasses); }

void boxBlur(Image& image, int radiusX, int radiusY, int passes) {
    radiusX = std::clamp(radiusX, 0, kMaxRadius);
    radiusY = std::clamp(radiusY, 0, kMaxRadius);
    passes = passesOf(passes);
    if (passes == 0 || (radiusX == 0 && radiusY == 0) || image.pixels.empty()) return;
    const std::size_t n = image.pixels.size();
    Plane plane(n);
    std::vector<std::uint32_t> out(n, 0);
    for (int shift = 0; shift < 32; shift += 8) {
        for (std::size_t i = 0; i < n; ++i) plane[i] = static_cast<int>((image.pixels[i] >> shift) & 0xFF);
        blurPlane(plane, image.width, image.height, radiusX, radiusY, passes, 0);
        for (std::size_t i = 0; i < n; ++i) out[i] |= static_cast<std::uint32_t>(plane[i]) << shift;
    }
    image.pixels = std::move(out);
}

void colorMatrix(Image& image, const std::array<double, 20>& m) {
    for (std::uint32_t& p : image.pixels) {
        const std::uint32_t s = pixel::unpremultiply(p);
        const double c[4] = {double((s >> 16) & 0xFF), double((s >> 8) & 0xFF), double(s & 0xFF), double(s >> 24)};
        std::uint32_t out[4];
        for (int row = 0; row < 4; ++row) {
            const double* r = &m[static_cast<std::size_t>(row) * 5];
            out[row] = pixel::clampChannel(r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3] + r[4]);
        }
        p = pixel::premultiply((out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2]);
    }
}

void shadow(Image& image, const Shadow& s) {
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0) return;
    const std::size_t n = image.pixels.size();
    auto alphaAt = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return static_cast<int>(image.pixels[static_cast<std::size_t>(y) * w + x] >> 24);
    };
    // The moved alpha (an inner shadow falls where the object is not).
    Plane mask(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = alphaAt(x - s.dx, y - s.dy);
            mask[static_cast<std::size_t>(y) * w + x] = s.inner ? 255 - a : a;
        }
    blurPlane(mask, w, h, std::clamp(s.radiusX, 0, kMaxRadius), std::clamp(s.radiusY, 0, kMaxRadius),
              passesOf(s.passes), s.inner ? 255 : 0);

    const std::uint32_t rgb = s.rgb & 0xFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t src = image.pixels[i];
        const std::uint32_t srcA = src >> 24;
        double v = mask[i] * s.strength;
        v = v > 255 ? 255 : v;
        std::uint32_t a = pixel::clampChannel(v * s.alpha);
        if (s.inner) a = pixel::div255(a * srcA);
        const std::uint32_t shade = pixel::premultiply((a << 24) | rgb);
        std::uint32_t out;
        if (s.inner)
            out = s.knockout || s.hideObject ? shade : pixel::overPremultiplied(src, shade, 255);
        else if (s.knockout)
            out = scaled(shade, 255 - srcA);
        else if (s.hideObject)
            out = shade;
        else
            out = pixel::overPremultiplied(shade, src, 255);
        image.pixels[i] = out;
    }
}

Shadow shadowOf(const DropShadowFilter& f, double scaleX, double scaleY) {
    Shadow s;
    const double angle = (std::isfinite(f.angle) ? std::fmod(f.angle, 360.0) : 0.0) * std::numbers::pi / 180;
    s.dx = clampOffset(f.distance * std::cos(angle) * scaleX);
    s.dy = clampOffset(f.distance * std::sin(angle) * scaleY);
    s.rgb = f.color;
    s.alpha = f.alpha;
    s.strength = f.strength;
    s.radiusX = blurRadius(f.blurX, scaleX);
    s.radiusY = blurRadius(f.blurY, scaleY);
    s.passes = passesOf(f.quality);
    s.inner = f.inner;
    s.knockout = f.knockout;
    s.hideObject = f.hideObject;
    return s;
}

Shadow shadowOf(const GlowFilter& f, double scaleX, double scaleY) {
    // A glow is a shadow that stays in place.
    DropShadowFilter d;
    d.distance = 0;
    d.color = f.color;
    d.alpha = f.alpha;
    d.blurX = f.blurX;
    d.blurY = f.blurY;
    d.strength = f.strength;
    d.quality = f.quality;
    d.inner = f.inner;
    d.knockout = f.knockout;
    return shadowOf(d, scaleX, scaleY);
}

Margins margins(const std::vector<BitmapFilter>& chain, double scaleX, double scaleY) {
    Margins total;
    for (const BitmapFilter& filter : chain) {
        const Margins m = std::visit(
            Overloaded{[&](const BlurFilter& f) {
                           const int x = blurRadius(f.blurX, scaleX) * passesOf(f.quality);
                           const int y = blurRadius(f.blurY, scaleY) * passesOf(f.quality);
                           return Margins{x, y, x, y};
                       },
                       [](const ColorMatrixFilter&) { return Margins{}; },
                       [&](const DropShadowFilter& f) { return shadowMargins(shadowOf(f, scaleX, scaleY)); },
                       [&](const GlowFilter& f) { return shadowMargins(shadowOf(f, scaleX, scaleY)); }},
            filter);
        total.left = std::min(kMaxMargin, total.left + m.left);
        total.top = std::min(kMaxMargin, total.top + m.top);
        total.right = std::min(kMaxMargin, total.right + m.right);
        total.bottom = std::min(kMaxMargin, total.bottom + m.bottom);
    }
    return total;
}

int reach(const std::vector<BitmapFilter>& chain, double scaleX, double scaleY) {
    auto shadowReach = [](const Shadow& s) {
        return std::max(s.radiusX * s.passes + std::abs(s.dx), s.radiusY * s.passes + std::abs(s.dy));
    };
    int total = 0;
    for (const BitmapFilter& filter : chain) {
        const int r = std::visit(
            Overloaded{[&](const BlurFilter& f) {
                           return std::max(blurRadius(f.blurX, scaleX), blurRadius(f.blurY, scaleY)) *
                                  passesOf(f.quality);
                       },
                       [](const ColorMatrixFilter&) { return 0; },
                       [&](const DropShadowFilter& f) { return shadowReach(shadowOf(f, scaleX, scaleY)); },
                       [&](const GlowFilter& f) { return shadowReach(shadowOf(f, scaleX, scaleY)); }},
            filter);
        total = std::min(kMaxMargin, total + r);
    }
    return total;
}

void apply(Image& image, const std::vector<BitmapFilter>& chain, double scaleX, double scaleY) {
    for (const BitmapFilter& filter : chain) {
        std::visit(Overloaded{[&](const BlurFilter& f) {
                                  boxBlur(image, blurRadius(f.blurX, scaleX), blurRadius(f.blurY, scaleY),
                                          passesOf(f.quality));
                              },
                              [&](const ColorMatrixFilter& f) { colorMatrix(image, f.matrix); },
                              [&](const DropShadowFilter& f) { shadow(image, shadowOf(f, scaleX, scaleY)); },
                              [&](const GlowFilter& f) { shadow(image, shadowOf(f, scaleX, scaleY)); }},
                   filter);
    }
}

std::uint64_t digest(const std::vector<BitmapFilter>& chain, double scaleX, double scaleY) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](double v) { h = (h ^ std::hash<double>()(v)) * 1099511628211ull; };
    mix(scaleX);
    mix(scaleY);
    auto shadow = [&mix](const auto& f) {
        for (double v : {double(f.color), f.alpha, f.blurX, f.blurY, f.strength, double(f.quality), double(f.inner),
                         double(f.knockout)})
            mix(v);
    };
    for (const BitmapFilter& filter : chain) {
        mix(static_cast<double>(filter.index()));
        std::visit(Overloaded{[&](const BlurFilter& f) {
                                  for (double v : {f.blurX, f.blurY, double(f.quality)}) mix(v);
                              },
                              [&](const ColorMatrixFilter& f) {
                                  for (double v : f.matrix) mix(v);
                              },
                              [&](const DropShadowFilter& f) {
                                  shadow(f);
                                  for (double v : {f.distance, f.angle, double(f.hideObject)}) mix(v);
                              },
                              [&](const GlowFilter& f) { shadow(f); }},
                   filter);
    }
    return h;
}

void applyToSurface(std::uint32_t* surface, int width, int height, PixelRect& area,
                    const std::vector<BitmapFilter>& chain, double scaleX, double scaleY) {
    if (chain.empty() || area.empty()) return;
    const Margins m = margins(chain, scaleX, scaleY);
    const PixelRect grown =
        PixelRect{area.x0 - m.left, area.y0 - m.top, area.x1 + m.right, area.y1 + m.bottom}.intersected(
            PixelRect{0, 0, width, height});
    area = grown;
    if (grown.empty()) return;
    Image image;
    image.width = grown.x1 - grown.x0;
    image.height = grown.y1 - grown.y0;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(surface + static_cast<std::size_t>(y + grown.y0) * width + grown.x0, image.width,
                    image.pixels.data() + static_cast<std::size_t>(y) * image.width);
    apply(image, chain, scaleX, scaleY);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.data() + static_cast<std::size_t>(y) * image.width, image.width,
                    surface + static_cast<std::size_t>(y + grown.y0) * width + grown.x0);
}

}  // namespace platform::filters
