#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class FallbackFaces;
class FreeTypeFace;

// One rasterised glyph: 8-bit coverage, placed relative to the pen on the
// baseline (`top` pixels above it), and the pen advance in whole pixels.
struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;  // width * height, row by row
};

// A font at one pixel size. Line metrics come from its face; each glyph
// comes from that face when it has it, else from the system font that
// `fallback` finds for it, so Japanese text still shows when the chosen font
// lacks it. Glyphs are rasterised once and kept.
class SizedFont {
public:
    SizedFont(std::shared_ptr<FreeTypeFace> face, int pixelSize, std::shared_ptr<FallbackFaces> fallback);

    int pixelSize() const { return pixelSize_; }
    int ascent() const { return ascent_; }    // pixels above the baseline
    int descent() const { return descent_; }  // pixels below it

    // The glyph of a code point; a code point no face has gets the main
    // face's missing-glyph box. The reference stays valid as long as this
    // object lives.
    const Glyph& glyph(char32_t codePoint);

private:
    Glyph render(char32_t codePoint);
    std::shared_ptr<FreeTypeFace> face_;
    // Shared, as text fields may keep this font beyond the game's runtime.
    std::shared_ptr<FallbackFaces> fallback_;
    int pixelSize_;
    int ascent_ = 0;
    int descent_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace platform
