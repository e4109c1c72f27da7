#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/text/TextFormat.h"

namespace platform {

class BitmapData;
class SizedFont;
struct Glyph;

// The lines of a text in one format. Lines break only at line feeds and
// carriage returns ("\r\n" counts once); nothing wraps. An empty text is one
// empty line. Positions are in the field's space: text starts inside the
// 2-pixel gutter.
class TextLayout {
public:
    static constexpr int kGutter = 2;

    struct PlacedGlyph {
        const Glyph* glyph;
        int x;  // pen position from the line's start
    };
    struct Line {
        std::vector<PlacedGlyph> glyphs;
        int width = 0;
        int top = 0;  // from the top of the text
    };

    // `format` should have every field set (a text field's format does);
    // absent fields read as the platform's defaults.
    void build(std::string_view text, const TextFormat& format);

    int textWidth() const { return textWidth_; }
    int textHeight() const { return textHeight_; }
    int numLines() const { return static_cast<int>(lines_.size()); }
    const std::vector<Line>& lines() const { return lines_; }
    int ascent() const { return ascent_; }
    int lineHeight() const { return ascent_ + descent_; }

    // Where line `i` starts in a box `boxWidth` wide, after alignment.
    int lineX(int i, double boxWidth) const;

    // Rightmost and lowest pixel the glyphs can cover (exclusive), in the
    // field's space, for a box `boxWidth` wide.
    int inkRight(double boxWidth) const;
    int inkBottom() const;

    // Draws the glyphs in `rgb` over what `out` holds; out's (0, 0) is the
    // field's top left corner, and what falls outside `out` is dropped.
    void draw(BitmapData& out, double boxWidth, std::uint32_t rgb) const;

private:
    std::shared_ptr<SizedFont> font_;  // keeps the glyphs alive
    std::vector<Line> lines_;
    TextFormatAlign align_ = TextFormatAlign::LEFT;
    int textWidth_ = 0;
    int textHeight_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    int overhang_ = 0;  // how far glyph ink may reach beyond the pen
};

}  // namespace platform
