#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/display/DisplayObject.h"
#include "platform/display/InteractiveObject.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayout.h"

namespace platform {

enum class TextFieldType { DYNAMIC, INPUT };
// NONE keeps the box; LEFT makes the box follow the text, anchored at its
// left edge.
enum class TextFieldAutoSize { NONE, LEFT };

// A box of text in one format. The field lays out its own lines: they break
// only at line feeds (and carriage returns), never wrap, and are clipped to
// the box; the text starts inside a 2-pixel gutter. The field draws a cached
// rasterisation of itself, rebuilt only after its text, format, box or
// decoration changed. A text that continues the one held, in the same
// format (a line being revealed), only lays out and draws the glyphs it
// adds.
class TextField : public InteractiveObject {
public:
    explicit TextField(Key key);
    static std::shared_ptr<TextField> create() { return std::make_shared<TextField>(Key{}); }

    // UTF-8. Setting the text gives it the default text format, as on every
    // display-list platform.
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Length in UTF-16 code units.
    int length() const;

    // Setting the default format merges the fields it sets into the default
    // and also into the format of the text already held.
    const TextFormat& defaultTextFormat() const { return defaultFormat_; }
    void setDefaultTextFormat(const TextFormat& format);
    // The format of the whole text; setting merges the fields it sets.
    TextFormat getTextFormat() const { return format_; }
    void setTextFormat(const TextFormat& format);

    // The text's colour (RGB). Setting it colours the whole text and the default.
    std::uint32_t textColor() const { return format_.color.value_or(0); }
    void setTextColor(std::uint32_t color);

    TextFieldType type = TextFieldType::DYNAMIC;
    bool selectable = true;
    bool multiline = false;

    TextFieldAutoSize autoSize() const { return autoSize_; }
    void setAutoSize(TextFieldAutoSize mode);

    bool border() const { return border_; }
    void setBorder(bool on);
    std::uint32_t borderColor() const { return borderColor_; }
    void setBorderColor(std::uint32_t rgb);
    bool background() const { return background_; }
    void setBackground(bool on);
    std::uint32_t backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::uint32_t rgb);

    // Size of the laid-out text without the gutter.
    double textWidth() const;
    double textHeight() const;
    int numLines() const;

    // The box, before the object's scale. Setting width or height changes the
    // box, never the scale (a text field is resized, not stretched). Values
    // below 0 count as 0; values that are not numbers are ignored.
    void setWidth(double w) override;
    void setHeight(double h) override;

    Rectangle localBounds() const override;
    void renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const override;

    // The field drawn in its own space from (0, 0): the box, clipped. The
    // same object is reused while the box holds; a change of text or looks
    // changes only the pixels that differ (and logs just those as changed),
    // and glyphs added to the end of the text change only their boxes.
    std::shared_ptr<const BitmapData> rasterized() const;

    // Sides of the rasterisation never exceed this, whatever the box (a
    // square of it stays within a bitmap's pixel limit).
    static constexpr int kMaxRasterSide = 4095;

private:
    void textChanged();
    void formatChanged(const TextFormat& before);
    void looksChanged() { rasterDirty_ = true; }
    void ensureLayout() const;
    void drawInto(BitmapData& out) const;
    void redraw() const;

    std::string text_;
    TextFormat defaultFormat_;
    TextFormat format_;
    TextFieldAutoSize autoSize_ = TextFieldAutoSize::NONE;
    bool border_ = false;
    std::uint32_t borderColor_ = 0x000000;
    bool background_ = false;
    std::uint32_t backgroundColor_ = 0xFFFFFF;

    mutable double boxWidth_ = 100;
    mutable double boxHeight_ = 100;
    mutable TextLayout layout_;
    mutable bool layoutDirty_ = true;
    mutable std::size_t laidOut_ = 0;  // bytes of text_ the layout holds while not dirty
    mutable bool rasterDirty_ = true;
    mutable BitmapDataPtr raster_;
    mutable TextLayout::Place drawnTo_;  // the raster holds the glyphs before this place
    mutable std::unique_ptr<BitmapData> scratch_;  // where a change is drawn before it is compared
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace platform
