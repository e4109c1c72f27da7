#include "platform/text/GlyphCache.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Font.h"
#include "platform/text/FreeTypeFace.h"

namespace platform {

SizedFont::SizedFont(std::vector<std::shared_ptr<FreeTypeFace>> chain, int pixelSize)
    : chain_(std::move(chain)), pixelSize_(pixelSize) {
    FreeTypeFace& main = *chain_.front();
    if (main.selectSize(pixelSize_)) {
        const FT_Size_Metrics& m = main.face()->size->metrics;
        ascent_ = static_cast<int>((m.ascender + 63) >> 6);
        descent_ = static_cast<int>((-m.descender + 63) >> 6);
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
    FreeTypeFace* face = chain_.front().get();
    FT_UInt index = 0;
    for (auto& f : chain_) {
        FT_UInt i = FT_Get_Char_Index(f->face(), codePoint);
        if (i != 0) {
            face = f.get();
            index = i;
            break;
        }
    }
    Glyph g;
    if (!face->selectSize(pixelSize_)) return g;
    FT_Face ft = face->face();
    // Outlines give even anti-aliasing; a font with bitmaps only still works.
    if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 &&
        FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT) != 0)
        return g;
    if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_GlyphSlot slot = ft->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::uint8_t* out = &g.coverage[static_cast<std::size_t>(y) * g.width];
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int levels = std::max(2, static_cast<int>(bm.num_grays));
            for (int x = 0; x < g.width; ++x) out[x] = static_cast<std::uint8_t>(row[x] * 255 / (levels - 1));
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < g.width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    return g;
}

GlyphCache& GlyphCache::instance() {
    static GlyphCache cache;
    return cache;
}

std::shared_ptr<FreeTypeFace> GlyphCache::faceOf(const std::shared_ptr<Font>& font) {
    auto it = faces_.find(font.get());
    if (it != faces_.end()) return it->second.second;
    std::shared_ptr<FreeTypeFace> face = FreeTypeFace::open(font->data);
    faces_.emplace(font.get(), std::make_pair(font, face));
    return face;
}

std::shared_ptr<SizedFont> GlyphCache::get(const std::string& fontName, int pixelSize) {
    std::shared_ptr<Font> font = Font::resolve(fontName);
    if (!font) return nullptr;
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    auto key = std::make_pair(static_cast<const Font*>(font.get()), pixelSize);
    auto it = sized_.find(key);
    if (it != sized_.end()) return it->second;

    std::vector<std::shared_ptr<FreeTypeFace>> chain;
    auto addFace = [&](const std::shared_ptr<Font>& f) {
        auto face = faceOf(f);
        if (face && std::find(chain.begin(), chain.end(), face) == chain.end()) chain.push_back(face);
    };
    addFace(font);
    for (auto& fallback : Font::systemFallbacks()) addFace(fallback);
    if (chain.empty()) return nullptr;
    auto sized = std::make_shared<SizedFont>(std::move(chain), pixelSize);
    sized_.emplace(key, sized);
    return sized;
}

}  // namespace platform
