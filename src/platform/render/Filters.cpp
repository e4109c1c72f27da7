#include "platform/render/Filters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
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

// A channel of an image, 0..255 per pixel. Growing one keeps nothing of what
// it held and clears nothing: only what is written is read.
class Plane {
public:
    void resize(std::size_t n) {
        if (n > size_) {
            values_.reset(new int[n]);
            size_ = n;
        }
    }
    int* data() { return values_.get(); }
    const int* data() const { return values_.get(); }
    int& operator[](std::size_t i) { return values_[i]; }

private:
    std::unique_ptr<int[]> values_;
    std::size_t size_ = 0;
};

}  // namespace

// Buffers a chain's passes share, so that each filter does not ask the system
// for its own.
struct Scratch {
    Plane plane, rows;
    std::vector<int> line, sums;
    // The pixels a blur writes while it reads the image's.
    std::vector<std::uint32_t> spare;
};

namespace {


// Divides a box's sum by its size, rounded to nearest, as a multiply and a
// shift. A sum of values up to 255 stays below 256 boxes, so the shift's
// error stays below one part in a box and the quotient is exact.
struct BoxDivider {
    explicit BoxDivider(int box)
        : half(static_cast<std::uint32_t>(box / 2)),
          factor(static_cast<std::uint64_t>(((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(box) - 1) /
                                            static_cast<std::uint64_t>(box))) {}
    int operator()(int sum) const {
        return static_cast<int>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(sum) + half) * factor) >> 32);
    }
    std::uint32_t half;
    std::uint64_t factor;
};
static_assert(std::uint64_t{256} * (2 * kMaxRadius + 1) * (2 * kMaxRadius + 1) < (std::uint64_t{1} << 32),
              "box sums must stay small for the divider to be exact");

// The part of a plane outside which every value is the one read beyond its
// edges: blurring there changes nothing, so the passes skip it.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Narrows `b` past its edge rows and columns that hold only `outside`, in
// row-major values `w` to a row.
template <typename T>
void narrow(const T* values, int w, Box& b, T outside) {
    auto at = [&](int x, int y) { return values + static_cast<std::size_t>(y) * w + x; };
    auto isOutside = [outside](T v) { return v == outside; };
    auto rowIsOutside = [&](int y) { return std::all_of(at(b.x0, y), at(b.x1, y), isOutside); };
    auto columnIsOutside = [&](int x) {
        for (int y = b.y0; y < b.y1; ++y)
            if (*at(x, y) != outside) return false;
        return true;
    };
    while (!b.empty() && rowIsOutside(b.y0)) ++b.y0;
    while (!b.empty() && rowIsOutside(b.y1 - 1)) --b.y1;
    while (!b.empty() && columnIsOutside(b.x0)) ++b.x0;
    while (!b.empty() && columnIsOutside(b.x1 - 1)) --b.x1;
}

void trim(const Plane& p, int w, Box& b, int outside) { narrow(p.data(), w, b, outside); }

// One horizontal pass over the rows of `b`; `b` grows to what it may now hold.
void blurRows(Plane& p, int w, Box& b, int r, int outside, std::vector<int>& line) {
    const int ox0 = std::max(0, b.x0 - r), ox1 = std::min(w, b.x1 + r);
    const int count = ox1 - ox0, box = 2 * r + 1;
    const BoxDivider divide(box);
    // The row from ox0 - r to ox1 + r, with what lies beyond the box read as outside.
    line.assign(static_cast<std::size_t>(count + box), outside);
    for (int y = b.y0; y < b.y1; ++y) {
        int* row = p.data() + static_cast<std::size_t>(y) * w;
        std::copy(row + b.x0, row + b.x1, line.begin() + (b.x0 - ox0 + r));
        const int* in = line.data();
        int sum = 0;
        for (int i = 0; i < box; ++i) sum += in[i];
        int* out = row + ox0;
        for (int i = 0; i < count; ++i) {
            out[i] = divide(sum);
            sum += in[i + box] - in[i];
        }
    }
    b.x0 = ox0;
    b.x1 = ox1;
}

// One vertical pass over the columns of `b`, a row at a time; `b` grows to
// what it may now hold.
void blurColumns(Plane& p, int w, int h, Box& b, int r, int outside, Plane& rows,
                 std::vector<int>& sums) {
    const int oy0 = std::max(0, b.y0 - r), oy1 = std::min(h, b.y1 + r);
    const int cols = b.x1 - b.x0, box = 2 * r + 1;
    const std::size_t stride = static_cast<std::size_t>(w);
    const BoxDivider divide(box);
    // The box's rows as they were, then a row of outside for all the others.
    rows.resize(static_cast<std::size_t>(b.y1 - b.y0 + 1) * cols);
    for (int y = b.y0; y < b.y1; ++y)
        std::copy_n(p.data() + y * stride + b.x0, cols, rows.data() + static_cast<std::size_t>(y - b.y0) * cols);
    int* const outsideRow = rows.data() + static_cast<std::size_t>(b.y1 - b.y0) * cols;
    std::fill_n(outsideRow, cols, outside);
    auto in = [&](int y) -> const int* {
        return y < b.y0 || y >= b.y1 ? outsideRow : rows.data() + static_cast<std::size_t>(y - b.y0) * cols;
    };
    sums.assign(static_cast<std::size_t>(cols), 0);
    int* const sum = sums.data();
    for (int y = oy0 - r; y <= oy0 + r; ++y) {
        const int* add = in(y);
        for (int x = 0; x < cols; ++x) sum[x] += add[x];
    }
    for (int y = oy0; y < oy1; ++y) {
        int* out = p.data() + y * stride + b.x0;
        for (int x = 0; x < cols; ++x) out[x] = divide(sum[x]);
        const int* add = in(y + r + 1);
        const int* drop = in(y - r);
        for (int x = 0; x < cols; ++x) sum[x] += add[x] - drop[x];
    }
    b.y0 = oy0;
    b.y1 = oy1;
}

// Blurs a plane whose values beyond `b` are all `outside`; `b` becomes the
// part that may differ from it now.
void blurPlane(Plane& p, int w, int h, Box& b, int rx, int ry, int passes, int outside, Scratch& scratch) {
    trim(p, w, b, outside);
    for (int pass = 0; pass < passes && !b.empty(); ++pass) {
        if (rx > 0) blurRows(p, w, b, rx, outside, scratch.line);
        if (ry > 0) blurColumns(p, w, h, b, ry, outside, scratch.rows, scratch.sums);
        trim(p, w, b, outside);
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

namespace {

// Values of the plane beyond the box it blurs are never read, so a plane
// left from an earlier filter serves as it is.
void boxBlur(Image& image, int radiusX, int radiusY, int passes, Scratch& scratch) {
    radiusX = std::clamp(radiusX, 0, kMaxRadius);
    radiusY = std::clamp(radiusY, 0, kMaxRadius);
    passes = passesOf(passes);
    if (passes == 0 || (radiusX == 0 && radiusY == 0) || image.pixels.empty()) return;
    const int w = image.width;
    // Only what the image holds is blurred: the rest stays clear.
    Box b{0, 0, w, image.height};
    auto pixelAt = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * w + x]; };
    narrow(image.pixels.data(), w, b, std::uint32_t{0});
    if (b.empty()) return;

    // Each channel on its own.
    Plane& plane = scratch.plane;
    plane.resize(image.pixels.size());
    std::vector<std::uint32_t>& out = scratch.spare;
    out.assign(image.pixels.size(), 0);
    const Box start = b;
    for (int shift = 0; shift < 32; shift += 8) {
        b = start;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                plane[static_cast<std::size_t>(y) * w + x] = static_cast<int>((pixelAt(x, y) >> shift) & 0xFF);
        blurPlane(plane, w, image.height, b, radiusX, radiusY, passes, 0, scratch);
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                out[static_cast<std::size_t>(y) * w + x] |= static_cast<std::uint32_t>(plane[static_cast<std::size_t>(y) * w + x]) << shift;
    }
    image.pixels.swap(out);
}

void shadow(Image& image, const Shadow& s, Scratch& scratch) {
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0) return;
    const std::size_t n = image.pixels.size();
    auto alphaAt = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return static_cast<int>(image.pixels[static_cast<std::size_t>(y) * w + x] >> 24);
    };
    // The moved alpha (an inner shadow falls where the object is not).
    Plane& mask = scratch.plane;
    mask.resize(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = alphaAt(x - s.dx, y - s.dy);
            mask[static_cast<std::size_t>(y) * w + x] = s.inner ? 255 - a : a;
        }
    Box whole{0, 0, w, h};
    blurPlane(mask, w, h, whole, std::clamp(s.radiusX, 0, kMaxRadius), std::clamp(s.radiusY, 0, kMaxRadius),
              passesOf(s.passes), s.inner ? 255 : 0, scratch);

    const std::uint32_t rgb = s.rgb & 0xFFFFFFu;
    // A pixel and a mask value like those before them give what those gave.
    std::uint32_t lastSrc = 0, lastOut = 0;
    int lastMask = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t src = image.pixels[i];
        if (mask[i] == lastMask && src == lastSrc) {
            image.pixels[i] = lastOut;
            continue;
        }
        lastMask = mask[i];
        lastSrc = src;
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
        image.pixels[i] = lastOut = out;
    }
}

}  // namespace

void colorMatrix(Image& image, const std::array<double, 20>& m) {
    // Neighbours are often alike (a clear or a flat part): a pixel like the
    // one before it becomes what that one became.
    std::uint32_t lastIn = 0, lastOut = 0;
    bool any = false;
    for (std::uint32_t& p : image.pixels) {
        if (any && p == lastIn) {
            p = lastOut;
            continue;
        }
        any = true;
        lastIn = p;
        const std::uint32_t s = pixel::unpremultiply(p);
        const double c[4] = {double((s >> 16) & 0xFF), double((s >> 8) & 0xFF), double(s & 0xFF), double(s >> 24)};
        std::uint32_t out[4];
        for (int row = 0; row < 4; ++row) {
            const double* r = &m[static_cast<std::size_t>(row) * 5];
            out[row] = pixel::clampChannel(r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3] + r[4]);
        }
        p = lastOut = pixel::premultiply((out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2]);
    }
}

void boxBlur(Image& image, int radiusX, int radiusY, int passes) {
    Scratch scratch;
    boxBlur(image, radiusX, radiusY, passes, scratch);
}

void shadow(Image& image, const Shadow& s) {
    Scratch scratch;
    shadow(image, s, scratch);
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

namespace {

void applyWith(Image& image, const std::vector<BitmapFilter>& chain, double scaleX, double scaleY, Scratch& scratch) {
    for (const BitmapFilter& filter : chain) {
        std::visit(Overloaded{[&](const BlurFilter& f) {
                                  boxBlur(image, blurRadius(f.blurX, scaleX), blurRadius(f.blurY, scaleY),
                                          passesOf(f.quality), scratch);
                              },
                              [&](const ColorMatrixFilter& f) { colorMatrix(image, f.matrix); },
                              [&](const DropShadowFilter& f) { shadow(image, shadowOf(f, scaleX, scaleY), scratch); },
                              [&](const GlowFilter& f) { shadow(image, shadowOf(f, scaleX, scaleY), scratch); }},
                   filter);
    }
}

}  // namespace

void apply(Image& image, const std::vector<BitmapFilter>& chain, double scaleX, double scaleY) {
    Scratch scratch;
    applyWith(image, chain, scaleX, scaleY, scratch);
}

Workspace::Workspace() : scratch(std::make_unique<Scratch>()) {}
Workspace::~Workspace() = default;

std::size_t Workspace::pixels() const { return image.pixels.capacity() + scratch->spare.capacity(); }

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

void applyToSurface(std::uint32_t* rows, int top, int width, int height, PixelRect& area, const PixelRect& wanted,
                    const std::vector<BitmapFilter>& chain, double scaleX, double scaleY, Workspace& workspace) {
    if (chain.empty() || area.empty()) return;
    const Margins m = margins(chain, scaleX, scaleY);
    area = PixelRect{area.x0 - m.left, area.y0 - m.top, area.x1 + m.right, area.y1 + m.bottom}.intersected(
        PixelRect{0, 0, width, height});
    // A result depends on the pixels around it as far as the chain reaches,
    // and those lie within the image whatever part of it is wanted: the
    // part beyond need not be worked out.
    const PixelRect part = area.intersected(wanted);
    if (part.empty()) return;
    Image& image = workspace.image;
    image.width = part.x1 - part.x0;
    image.height = part.y1 - part.y0;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    auto at = [&](int y) { return rows + static_cast<std::size_t>(y - top) * width + part.x0; };
    for (int y = 0; y < image.height; ++y)
        std::copy_n(at(y + part.y0), image.width, image.pixels.data() + static_cast<std::size_t>(y) * image.width);
    applyWith(image, chain, scaleX, scaleY, *workspace.scratch);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.data() + static_cast<std::size_t>(y) * image.width, image.width, at(y + part.y0));
}

void applyToSurface(std::uint32_t* surface, int width, int height, PixelRect& area,
                    const std::vector<BitmapFilter>& chain, double scaleX, double scaleY) {
    Workspace workspace;
    applyToSurface(surface, 0, width, height, area, {0, 0, width, height}, chain, scaleX, scaleY, workspace);
}

}  // namespace platform::filters
