#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/render/BitmapData.h"
#include "platform/text/GlyphCache.h"
#include "platform/text/Utf8.h"

namespace platform {

namespace {

int pixelSizeOf(const TextFormat& f) {
    double size = f.size.value_or(12);
    if (!std::isfinite(size)) size = 12;
    size = std::clamp(size, 1.0, double(GlyphCache::kMaxPixelSize));
    return static_cast<int>(std::lround(size));
}

double finiteOr(std::optional<double> v, double fallback) {
    return v && std::isfinite(*v) ? std::clamp(*v, -10000.0, 10000.0) : fallback;
}

bool drawsNothing(char32_t cp) { return cp == utf8::kSkip || cp < 0x20 || cp == 0x7F; }

// Non-premultiplied "over" of one colour with the given coverage.
inline std::uint32_t blendCoverage(std::uint32_t dst, std::uint32_t rgb, std::uint32_t cover) {
    std::uint32_t da = dst >> 24;
    if (da == 0 || cover == 255) return (cover << 24) | rgb;
    std::uint32_t oa = cover + (da * (255 - cover) + 127) / 255;
    if ((dst & 0x00FFFFFF) == rgb) return (oa << 24) | rgb;
    auto ch = [&](int shift) {
        std::uint32_t s = (rgb >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        std::uint32_t num = s * cover * 255 + d * da * (255 - cover);
        return (num + oa * 255 / 2) / (oa * 255);
    };
    return (oa << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

}  // namespace

void TextLayout::build(std::string_view text, const TextFormat& format) {
    lines_.clear();
    int pixelSize = pixelSizeOf(format);
    font_ = GlyphCache::current().get(format.font.value_or(""), pixelSize);
    align_ = format.align.value_or(TextFormatAlign::LEFT);
    double spacing = finiteOr(format.letterSpacing, 0);
    int leading = static_cast<int>(std::lround(finiteOr(format.leading, 0)));
    if (font_) {
        ascent_ = font_->ascent();
        descent_ = font_->descent();
    } else {
        ascent_ = pixelSize;
        descent_ = std::max(1, pixelSize / 4);
    }
    overhang_ = pixelSize;

    Line line;
    double pen = 0;
    auto endLine = [&] {
        line.width = static_cast<int>(std::lround(std::max(0.0, pen)));
        lines_.push_back(std::move(line));
        line = Line{};
        pen = 0;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = utf8::next(text, pos);
        if (cp == '\r' || cp == '\n') {
            if (cp == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
            endLine();
            continue;
        }
        if (drawsNothing(cp) || !font_) continue;
        const Glyph& g = font_->glyph(cp);
        line.glyphs.push_back({&g, static_cast<int>(std::lround(pen))});
        pen += g.advance + spacing;
    }
    endLine();

    textWidth_ = 0;
    int top = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].top = top;
        textWidth_ = std::max(textWidth_, lines_[i].width);
        top += lineHeight() + leading;
    }
    textHeight_ = std::max(0, top - leading);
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
    for (int i = 0; i < numLines(); ++i)
        if (!lines_[static_cast<std::size_t>(i)].glyphs.empty())
            right = std::max(right, lineX(i, boxWidth) + lines_[static_cast<std::size_t>(i)].width + overhang_);
    return right;
}

int TextLayout::inkBottom() const {
    if (lines_.empty()) return 0;
    return kGutter + lines_.back().top + lineHeight() + overhang_;
}

void TextLayout::draw(BitmapData& out, double boxWidth, std::uint32_t rgb) const {
    rgb &= 0x00FFFFFF;
    const int w = out.width(), h = out.height();
    std::uint32_t* px = out.pixels();
    bool changed = false;
    for (int i = 0; i < numLines(); ++i) {
        const Line& line = lines_[static_cast<std::size_t>(i)];
        if (kGutter + line.top - overhang_ >= h) break;  // lines below the box are clipped away
        const int baseline = kGutter + line.top + ascent_;
        const int x0 = lineX(i, boxWidth);
        for (const PlacedGlyph& pg : line.glyphs) {
            const Glyph& g = *pg.glyph;
            const int gx = x0 + pg.x + g.left, gy = baseline - g.top;
            if (gx >= w || gy >= h || gx + g.width <= 0 || gy + g.height <= 0) continue;
            const int sx0 = std::max(0, -gx), sy0 = std::max(0, -gy);
            const int sx1 = std::min(g.width, w - gx), sy1 = std::min(g.height, h - gy);
            for (int sy = sy0; sy < sy1; ++sy) {
                const std::uint8_t* cov = &g.coverage[static_cast<std::size_t>(sy) * g.width];
                std::uint32_t* row = px + static_cast<std::size_t>(gy + sy) * w + gx;
                for (int sx = sx0; sx < sx1; ++sx)
                    if (cov[sx]) row[sx] = blendCoverage(row[sx], rgb, cov[sx]);
            }
            changed = true;
        }
    }
    if (changed) out.touch();
}

}  // namespace platform
