/*
 * Turns a font name and pixel size into a shared SizedFont and caches at two levels: faceOf opens
 * one FreeTypeFace per Font and keeps it, and get keeps one SizedFont per (Font, clamped size)
 * pair, built on that shared face.
 */
#include "platform/text/GlyphCache.h"

#include <algorithm>

#include "platform/core/Runtime.h"
#include "platform/text/FallbackFaces.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/FreeTypeFace.h"
#include "platform/text/SizedFont.h"

namespace platform {

GlyphCache::GlyphCache(Runtime& runtime)
    : fonts_(runtime.service<FontRegistry>()), fallback_(runtime.sharedService<FallbackFaces>()) {}

GlyphCache& GlyphCache::current() { return Runtime::current().service<GlyphCache>(); }

std::shared_ptr<FreeTypeFace> GlyphCache::faceOf(const std::shared_ptr<Font>& font) {
    auto it = faces_.find(font.get());
    if (it != faces_.end()) return it->second.second;
    // A face that fails to open is stored as null as well, so that font is never opened again and
    // every size of it gives null.
    std::shared_ptr<FreeTypeFace> face = FreeTypeFace::open(font->data).value_or(nullptr);
    faces_.emplace(font.get(), std::make_pair(font, face));
    return face;
}

std::shared_ptr<SizedFont> GlyphCache::get(const std::string& fontName, int pixelSize) {
    std::shared_ptr<Font> font = fonts_.resolve(fontName);
    if (!font) return nullptr;
    // The size is clamped before the lookup, so requests for 0 and 1 share one entry, as do
    // requests for 5000 and 1000.
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    auto key = std::make_pair(static_cast<const Font*>(font.get()), pixelSize);
    auto it = sized_.find(key);
    if (it != sized_.end()) return it->second;

    std::shared_ptr<FreeTypeFace> face = faceOf(font);
    if (!face) return nullptr;
    auto sized = std::make_shared<SizedFont>(std::move(face), pixelSize, fallback_);
    sized_.emplace(key, sized);
    return sized;
}

}  // namespace platform
