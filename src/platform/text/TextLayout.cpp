/*
 * Turns a text and its format into lines of placed glyphs, then blends them into a bitmap. build
 * resets everything from the format. feed walks the UTF-8 text, appending glyphs to the last line
 * and opening a new line at each break. placeLines then stacks and measures the lines. extend
 * reruns those two steps on only the new bytes, relying on pen_ and openEnd_ left by the last
 * feed. draw and drawFrom both go through eachGlyph, which turns each placed glyph into an aligned
 * top-left pixel position.
 */
#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Utf8.h"
#include "platform/render/BitmapData.h"
#include "platform/text/GlyphCache.h"
#include "platform/text/SizedFont.h"

namespace platform {

namespace {

// Size in whole pixels: 12 when absent or not finite, clamped to 1 through the cache's largest
// size; 10.5 gives 11, since lround rounds halves away from zero.
int pixelSizeOf(const TextFormat& f) {
    double size = f.size.value_or(12);
    if (!std::isfinite(size)) size = 12;
    size = std::clamp(size, 1.0, double(GlyphCache::kMaxPixelSize));
    return static_cast<int>(std::lround(size));
}

double finiteOr(std::optional<double> v, double fallback) {
    return v && std::isfinite(*v) ? std::clamp(*v, -10000.0, 10000.0) : fallback;
}

// Skip marks, C0 control characters and DEL place no glyph and move no pen; line breaks are caught
// earlier in feed.
bool drawsNothing(char32_t cp) { return cp == utf8::kSkip || cp < 0x20 || cp == 0x7F; }

// Non-premultiplied "over" of one colour with the given coverage.
inline std::uint32_t blendCoverage(std::uint32_t dst, std::uint32_t rgb, std::uint32_t cover) {
    std::uint32_t da = dst >> 24;
    if (da == 0 || cover == 255) return (cover << 24) | rgb;
    // Result alpha is the coverage plus the uncovered share of the old alpha, rounded: coverage
    // 128 over alpha 255 gives 128 + 127 = 255.
    std::uint32_t oa = cover + (da * (255 - cover) + 127) / 255;
    if ((dst & 0x00FFFFFF) == rgb) return (oa << 24) | rgb;
    auto ch = [&](int shift) {
        std::uint32_t s = (rgb >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        std::uint32_t num = s * cover * 255 + d * da * (255 - cover);
        // Each channel is the coverage-weighted mix of source and destination divided by the new
        // alpha, with half the divisor added to round to nearest.
        return (num + oa * 255 / 2) / (oa * 255);
    };
    return (oa << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

}  // namespace

void TextLayout::build(std::string_view text, const TextFormat& format) {
    lines_.assign(1, Line{});
    pixelSize_ = pixelSizeOf(format);
    fontName_ = format.font.value_or("");
    font_ = GlyphCache::current().get(fontName_, pixelSize_);
    align_ = format.align.value_or(TextFormatAlign::LEFT);
    spacing_ = finiteOr(format.letterSpacing, 0);
    leading_ = static_cast<int>(std::lround(finiteOr(format.leading, 0)));
    if (font_) {
        ascent_ = font_->ascent();
        descent_ = font_->descent();
    } else {
        // Without a font no glyphs are placed, but lines still get a height: size 12 gives ascent
        // 12 and descent 3.
        ascent_ = pixelSize_;
        descent_ = std::max(1, pixelSize_ / 4);
    }
    overhang_ = pixelSize_;
    pen_ = 0;
    openEnd_ = false;
    feed(text, 0);
    placeLines();
}

bool TextLayout::extend(std::string_view text, std::size_t from) {
    // Refused unless the earlier text ended cleanly, lines are left aligned and the cache still
    // returns the same font object the stored glyph pointers belong to.
    if (openEnd_ || align_ != TextFormatAlign::LEFT || from > text.size()) return false;
    if (GlyphCache::current().get(fontName_, pixelSize_) != font_) return false;
    feed(text, from);
    placeLines();
    return true;
}

// Adds the glyphs and line breaks of text[pos, end) to the last line.
void TextLayout::feed(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        char32_t cp = utf8::next(text, pos, utf8::BadBytes::Skip);
        // A cut-short character or a lone surrogate half may become another
        // character once the bytes after it come.
        openEnd_ = cp == utf8::kSkip;
        if (cp == '\r' || cp == '\n') {
            if (cp == '\r') {
                // A \r followed by \n is one break; a \r at the very end leaves the layout open,
                // since a later \n would have to merge with it.
                if (pos < text.size() && text[pos] == '\n') ++pos;
                else openEnd_ = pos == text.size();
            }
            lines_.back().width = static_cast<int>(std::lround(std::max(0.0, pen_)));
            lines_.emplace_back();
            pen_ = 0;
            continue;
        }
        if (drawsNothing(cp) || !font_) continue;
        const Glyph& g = font_->glyph(cp);
        // Glyph x is the rounded pen while the pen keeps fractions: advance 5 with spacing 0.5
        // places glyphs at 0, 6 and 11, and the width counts the spacing after the last glyph.
        lines_.back().glyphs.push_back({&g, static_cast<int>(std::lround(pen_))});
        pen_ += g.advance + spacing_;
    }
    lines_.back().width = static_cast<int>(std::lround(std::max(0.0, pen_)));
}

void TextLayout::placeLines() {
    textWidth_ = 0;
    int top = 0;
    for (Line& line : lines_) {
        line.top = top;
        textWidth_ = std::max(textWidth_, line.width);
        // Each line sits lineHeight plus leading below the previous one, and the total drops the
        // last leading: ascent 10, descent 3, leading 2 and two lines give tops 0 and 15 and
        // height 28.
        top += lineHeight() + leading_;
    }
    textHeight_ = std::max(0, top - leading_);
}

int TextLayout::lineX(int i, double boxWidth) const {
    double inner = boxWidth - 2 * kGutter;
    int w = lines_[static_cast<std::size_t>(i)].width;
    switch (align_) {
        case TextFormatAlign::CENTER: return kGutter + static_cast<int>(std::floor((inner - w) / 2));
        case TextFormatAlign::RIGHT: return kGutter + static_cast<int>(std::floor(inner - w));
        default: return kGutter;
    }
}

int TextLayout::inkRight(double boxWidth) const {
    int right = 0;
    // Lines without glyphs are skipped, so a layout with no glyphs reports 0.
    for (int i = 0; i < numLines(); ++i)
        if (!lines_[static_cast<std::size_t>(i)].glyphs.empty())
            right = std::max(right, lineX(i, boxWidth) + lines_[static_cast<std::size_t>(i)].width + overhang_);
    return right;
}

int TextLayout::inkBottom() const {
    if (lines_.empty()) return 0;
    return kGutter + lines_.back().top + lineHeight() + overhang_;
}

template <class F>
void TextLayout::eachGlyph(Place from, double boxWidth, int height, F&& f) const {
    for (std::size_t i = from.line; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (kGutter + line.top - overhang_ >= height) break;  // lines below the box are clipped away
        const int baseline = kGutter + line.top + ascent_;
        const int x0 = lineX(static_cast<int>(i), boxWidth);
        for (std::size_t j = i == from.line ? from.glyph : 0; j < line.glyphs.size(); ++j) {
            const PlacedGlyph& pg = line.glyphs[j];
            // The glyph's left and top bearings move the pen point on the baseline to the corner
            // of its coverage box.
            f(i, *pg.glyph, x0 + pg.x + pg.glyph->left, baseline - pg.glyph->top);
        }
    }
}

namespace {

PixelRect boxOf(const Glyph& g, int x, int y) { return {x, y, x + g.width, y + g.height}; }

// Blends the part of a glyph at (x, y) that lies in `clip` into pixels
// `stride` wide.
void blendGlyph(std::uint32_t* pixels, int stride, const PixelRect& clip, const Glyph& g, int x, int y,
                std::uint32_t rgb) {
    const PixelRect r = boxOf(g, x, y).intersected(clip);
    for (int py = r.y0; py < r.y1; ++py) {
        const std::uint8_t* cov = &g.coverage[static_cast<std::size_t>(py - y) * g.width];
        std::uint32_t* row = pixels + static_cast<std::size_t>(py) * stride;
        for (int px = r.x0; px < r.x1; ++px)
            if (cov[px - x]) row[px] = blendCoverage(row[px], rgb, cov[px - x]);
    }
}

}  // namespace

void TextLayout::draw(BitmapData& out, double boxWidth, std::uint32_t rgb) const {
    rgb &= 0x00FFFFFF;
    const PixelRect all{0, 0, out.width(), out.height()};
    std::uint32_t* pixels = nullptr;
    eachGlyph({}, boxWidth, all.y1, [&](std::size_t, const Glyph& g, int x, int y) {
        if (!boxOf(g, x, y).intersects(all)) return;
        // Pixels are fetched only once a glyph touches the bitmap, so text wholly outside it
        // leaves the bitmap unchanged.
        if (!pixels) pixels = out.pixels();  // the whole picture counts as changed
        blendGlyph(pixels, all.x1, all, g, x, y, rgb);
    });
}

void TextLayout::drawFrom(BitmapData& out, double boxWidth, std::uint32_t rgb, Place from,
                          const PixelRect& clip) const {
    rgb &= 0x00FFFFFF;
    const PixelRect inside = clip.intersected({0, 0, out.width(), out.height()});
    if (inside.empty()) return;
    // What changes is, line by line, the boxes of its new glyphs together.
    std::vector<PixelRect> areas(lines_.size() - from.line);
    // The first pass only gathers one clipped union box per line, so every changed area is
    // declared before any pixel is written.
    eachGlyph(from, boxWidth, out.height(), [&](std::size_t line, const Glyph& g, int x, int y) {
        PixelRect& area = areas[line - from.line];
        area = area.united(boxOf(g, x, y).intersected(inside));
    });
    std::uint32_t* pixels = nullptr;
    for (const PixelRect& area : areas)
        if (!area.empty()) pixels = out.pixelsChangedIn(area);
    if (!pixels) return;
    eachGlyph(from, boxWidth, out.height(), [&](std::size_t, const Glyph& g, int x, int y) {
        blendGlyph(pixels, out.width(), inside, g, x, y, rgb);
    });
}

}  // namespace platform
