#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform {

class FallbackFaces;
class Font;
class FontRegistry;
class FreeTypeFace;
class Runtime;
class SizedFont;

// Fonts by (font, pixel size), shared by every text field of one game. Each
// runtime has one, made on first use (Runtime::service), with the runtime's
// font registry and fallback faces.
class GlyphCache {
public:
    explicit GlyphCache(Runtime& runtime);
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The cache of Runtime::current() (what text layout uses).
    static GlyphCache& current();

    // The font for a text format's font name (resolved through the font
    // registry, with the system's stand-in for a missing font) at a pixel
    // size clamped to 1..kMaxPixelSize.
    // Null only when no usable font exists at all.
    std::shared_ptr<SizedFont> get(const std::string& fontName, int pixelSize);

    static constexpr int kMaxPixelSize = 1000;

private:
    std::shared_ptr<FreeTypeFace> faceOf(const std::shared_ptr<Font>& font);
    FontRegistry& fonts_;
    std::shared_ptr<FallbackFaces> fallback_;
    // Fonts are kept alive by the cache so their addresses stay unique keys.
    std::map<const Font*, std::pair<std::shared_ptr<Font>, std::shared_ptr<FreeTypeFace>>> faces_;
    std::map<std::pair<const Font*, int>, std::shared_ptr<SizedFont>> sized_;
};

}  // namespace platform
