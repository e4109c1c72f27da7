// BitmapData::draw: rendering into a bitmap that keeps straight
// (non-premultiplied) pixels. A bitmap source is blended straight onto
// straight pixels, so drawing onto transparent pixels copies exactly; other
// drawings (a display object) go through a premultiplied render target over
// the affected area, and only the pixels that the drawing changed are written
// back.
#include <vector>

#include "platform/render/BitmapData.h"
#include "platform/render/BitmapSampler.h"
#include "platform/render/BlendKernels.h"
#include "platform/render/BlendModes.h"
#include "platform/render/PixelMath.h"
#include "platform/render/RenderTarget.h"

namespace platform {

namespace {

PixelRect drawArea(const BitmapData& dest, const Rectangle* clip) {
    PixelRect area{0, 0, dest.width(), dest.height()};
    if (clip) area = area.intersected(PixelRect::of(*clip));
    return area;
}

}  // namespace

void BitmapData::draw(const BitmapData& source, const Matrix* matrix, const ColorTransform* ct, BlendMode blend,
                      const Rectangle* clip, bool smoothing) {
    const PixelRect area = drawArea(*this, clip);
    if (area.empty() || source.width() == 0 || source.height() == 0) return;
    const ColorTransform colour = ct ? *ct : ColorTransform{};
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(colour)) return;
    realize();
    // A drawing that reads this very bitmap must see it as it was before.
    const BitmapData* from = &source;
    BitmapData snapshot(0, 0);
    if (&source == this) {
        snapshot = *this;
        from = &snapshot;
    }
    BitmapSampler reader(*from, matrix ? *matrix : Matrix{}, smoothing);
    if (!reader.valid()) return;

    const bool identity = colour.isIdentity();
    const ColorTransformF ctf(colour);
    const bool over = BlendModes::isOver(blend);
    const std::uint32_t opaque = transparent_ ? 0 : 0xFF000000u;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width_));
    bool changed = false;

    reader.forEachSpan(area, [&](int y, int x, int n, const std::uint32_t* src) {
        std::uint32_t orMask = reader.alphaOr();
        if (!identity) {
            BlendKernels::colorTransform(row.data(), src, n, ctf, orMask);
            src = row.data();
            orMask = 0;
        }
        std::uint32_t* d = pixels_.data() + static_cast<std::size_t>(y) * width_ + x;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t s = src[i] | orMask;
            std::uint32_t out = over ? pixel::overStraightOnStraight(d[i], s)
                                     : pixel::unpremultiply(BlendModes::blend(pixel::premultiply(d[i]),
                                                                              pixel::premultiply(s), blend));
            out |= opaque;
            if (out != d[i]) {
                d[i] = out;
                changed = true;
            }
        }
    });
    if (changed) touch(area.intersected(reader.bounds()));
}

void BitmapData::drawThroughTarget(const Rectangle* clip, const TargetPainter& paint) {
    const PixelRect area = drawArea(*this, clip);
    if (area.empty()) return;
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    realize();

    RenderTarget target(w, h);
    std::uint32_t* px = target.surface();
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = pixels_.data() + static_cast<std::size_t>(y + area.y0) * width_ + area.x0;
        std::uint32_t* d = px + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) d[x] = pixel::premultiply(s[x]);
    }
    const std::vector<std::uint32_t> before(px, px + static_cast<std::size_t>(w) * h);

    paint(target, area);

    // Pixels the drawing left alone keep their exact straight values.
    const std::uint32_t opaque = transparent_ ? 0 : 0xFF000000u;
    const std::uint32_t* after = target.data();
    bool changed = false;
    for (int y = 0; y < h; ++y) {
        std::uint32_t* d = pixels_.data() + static_cast<std::size_t>(y + area.y0) * width_ + area.x0;
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (after[row + x] == before[row + x]) continue;
            d[x] = pixel::unpremultiply(after[row + x]) | opaque;
            changed = true;
        }
    }
    if (changed) touch(area);
}

}  // namespace platform
