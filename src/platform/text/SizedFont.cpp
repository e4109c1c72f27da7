#include "platform/text/SizedFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/text/FallbackFaces.h"
#include "platform/text/FreeTypeFace.h"
#include "platform/text/GlyphCache.h"

#include FT_OUTLINE_H

namespace platform {

namespace {

// The 8-bit coverage of a rendered FreeType bitmap, row by row.
std::vector<std::uint8_t> coverageOf(const FT_Bitmap& bm) {
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
    // A damaged bitmap font's glyph may declare a size but hold no pixels,
    // or rows shorter than its width.
    const int rowBytes = bm.pixel_mode == FT_PIXEL_MODE_MONO   ? (w + 7) / 8
                         : bm.pixel_mode == FT_PIXEL_MODE_BGRA ? 4 * w
                                                               : w;
    if (!bm.buffer || std::abs(bm.pitch) < rowBytes) return out;
    // Rows flowing up start from the last one in memory.
    const unsigned char* top = bm.buffer;
    if (bm.pitch < 0) top -= static_cast<std::ptrdiff_t>(bm.pitch) * (h - 1);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = top + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::uint8_t* o = &out[static_cast<std::size_t>(y) * w];
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int levels = std::max(2, static_cast<int>(bm.num_grays));
            for (int x = 0; x < w; ++x) o[x] = static_cast<std::uint8_t>(row[x] * 255 / (levels - 1));
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < w; ++x) o[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
            // A colour glyph (an emoji) draws as its shape in the text colour.
            for (int x = 0; x < w; ++x) o[x] = row[4 * x + 3];
        }
    }
    return out;
}

// Scales a glyph of a bitmap font's strike to the size asked for: each
// pixel covers the average of the strike's pixels under it (4 by 4 samples),
// so a strike twice as large halves cleanly and doubling repeats pixels.
void scaleGlyph(Glyph& g, double scale) {
    const int w = std::max(0, static_cast<int>(std::lround(g.width * scale)));
    const int h = std::max(0, static_cast<int>(std::lround(g.height * scale)));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
    if (g.width > 0 && g.height > 0) {
        const double sx = double(g.width) / std::max(1, w), sy = double(g.height) / std::max(1, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int j = 0; j < 4; ++j) {
                    const int yy = std::min(g.height - 1, static_cast<int>((y + (j + 0.5) / 4) * sy));
                    for (int i = 0; i < 4; ++i) {
                        const int xx = std::min(g.width - 1, static_cast<int>((x + (i + 0.5) / 4) * sx));
                        sum += g.coverage[static_cast<std::size_t>(yy) * g.width + xx];
                    }
                }
                out[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((sum + 8) / 16);
            }
    }
    g.width = w;
    g.height = h;
    g.coverage = std::move(out);
    g.left = static_cast<int>(std::lround(g.left * scale));
    g.top = static_cast<int>(std::lround(g.top * scale));
    g.advance = static_cast<int>(std::lround(g.advance * scale));
}

// How far one glyph may move the pen, in pixels, whatever its font says.
constexpr FT_Pos kMaxAdvance = 4 * GlyphCache::kMaxPixelSize;

// Whether the loaded glyph, drawn, stays within four times the pixel size
// each way (at least 64 pixels): room for any real glyph.
bool fitsItsSize(FT_GlyphSlot slot, double scale, int pixelSize) {
    double width = 0, height = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        width = (static_cast<double>(box.xMax) - static_cast<double>(box.xMin)) / 64;
        height = (static_cast<double>(box.yMax) - static_cast<double>(box.yMin)) / 64;
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        width = slot->bitmap.width;
        height = slot->bitmap.rows;
    }
    const double limit = std::max(64.0, 4.0 * pixelSize);
    return width * scale <= limit && height * scale <= limit;
}

}  // namespace

SizedFont::SizedFont(std::shared_ptr<FreeTypeFace> face, int pixelSize, std::shared_ptr<FallbackFaces> fallback)
    : face_(std::move(face)), fallback_(std::move(fallback)), pixelSize_(pixelSize) {
    if (face_->selectSize(pixelSize_)) {
        const FT_Size_Metrics& m = face_->face()->size->metrics;
        ascent_ = static_cast<int>(std::lround(std::ceil(m.ascender / 64.0) * face_->scale()));
        descent_ = static_cast<int>(std::lround(std::ceil(-m.descender / 64.0) * face_->scale()));
    }
    if (ascent_ + descent_ <= 0) {  // a font without usable metrics
        ascent_ = pixelSize_;
        descent_ = std::max(1, pixelSize_ / 4);
    }
}

const Glyph& SizedFont::glyph(char32_t codePoint) {
    auto it = glyphs_.find(codePoint);
    if (it != glyphs_.end()) return it->second;
    return glyphs_.emplace(codePoint, render(codePoint)).first->second;
}

Glyph SizedFont::render(char32_t codePoint) {
    FreeTypeFace* face = face_.get();
    FT_UInt index = FT_Get_Char_Index(face->face(), codePoint);
    std::shared_ptr<FreeTypeFace> fallback;  // held while its glyph is read
    if (index == 0 && fallback_) {
        fallback = fallback_->faceFor(codePoint);
        if (fallback) {
            face = fallback.get();
            index = FT_Get_Char_Index(face->face(), codePoint);
        }
    }
    Glyph g;
    if (!face->selectSize(pixelSize_)) return g;
    FT_Face ft = face->face();
    // Outlines give even anti-aliasing; a font of bitmaps alone gives its
    // bitmaps.
    if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 &&
        FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT) != 0)
        return g;
    const FT_GlyphSlot slot = ft->glyph;
    g.advance = static_cast<int>(std::clamp<FT_Pos>((slot->advance.x + 32) >> 6, -kMaxAdvance, kMaxAdvance));
    // A glyph many times its size (a damaged or hostile font) would take
    // memory out of all proportion: it moves the pen but draws nothing.
    if (!fitsItsSize(slot, face->scale(), pixelSize_) || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        g.advance = static_cast<int>(std::lround(g.advance * face->scale()));
        return g;
    }
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.coverage = coverageOf(slot->bitmap);
    if (face->scale() != 1) scaleGlyph(g, face->scale());
    // A glyph without pixels one way has none at all.
    if (g.width <= 0 || g.height <= 0) {
        g.width = g.height = 0;
        g.coverage.clear();
    }
    return g;
}

}  // namespace platform
