#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/render/Geom.h"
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

    // A place in the layout: the glyphs before it, in drawing order (line by
    // line, each from its start).
    struct Place {
        std::size_t line = 0;
        std::size_t glyph = 0;
        bool operator==(const Place&) const = default;
    };

    // `format` should have every field set (a text field's format does);
    // absent fields read as the platform's defaults.
    void build(std::string_view text, const TextFormat& format);

    // Lays out what `text` holds from byte `from` on, after the glyphs of
    // text[0, from), which must be the text the layout was built (or last
    // extended) from, in the same format. The glyphs already placed stay as
    // they are and the new ones follow them exactly as a build of the whole
    // text would place them. Returns false, changing nothing, where that
    // cannot be promised: the text so far ends in a carriage return (a line
    // feed would join it) or in a character cut short, the lines are not
    // left aligned (a longer line moves), or the format's font name now
    // stands for another font. Build the whole text then.
    bool extend(std::string_view text, std::size_t from);

    // The place after the last glyph.
    Place end() const { return {lines_.size() - 1, lines_.back().glyphs.size()}; }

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

    // Draws the glyphs from `from` on, as `draw` would draw them after the
    // ones before, but only inside `clip` (in out's pixels); just the boxes
    // of those glyphs count as changed in `out`.
    void drawFrom(BitmapData& out, double boxWidth, std::uint32_t rgb, Place from, const PixelRect& clip) const;

private:
    void feed(std::string_view text, std::size_t pos);
    void placeLines();
    // Calls f(line, glyph, x, y) for each glyph from `from` on that can show
    // in a picture `height` pixels tall, (x, y) being its top left corner.
    template <class F>
    void eachGlyph(Place from, double boxWidth, int height, F&& f) const;

    std::shared_ptr<SizedFont> font_;  // keeps the glyphs alive
    std::string fontName_;
    int pixelSize_ = 0;
    std::vector<Line> lines_ = std::vector<Line>(1);
    TextFormatAlign align_ = TextFormatAlign::LEFT;
    double spacing_ = 0;
    int leading_ = 0;
    double pen_ = 0;         // on the last line
    bool openEnd_ = false;   // the text so far may read differently once more follows
    int textWidth_ = 0;
    int textHeight_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    int overhang_ = 0;  // how far glyph ink may reach beyond the pen
};

}  // namespace platform
