/*
 * Holds one text in one format and draws it through a TextLayout into a cached bitmap. Setters
 * mark either the layout dirty (textChanged) or only the pixels dirty (looksChanged). Every size
 * or line query runs ensureLayout first, which rebuilds or extends the layout and, under LEFT
 * autosize, resizes the box. rasterized then either draws just the glyphs appended since the last
 * draw, or redraws the whole field and copies only the changed pixels into the same bitmap.
 */
#include "platform/text/TextField.h"

#include <cstring>

#include <algorithm>
#include <cmath>

#include "platform/core/Utf8.h"
#include "platform/render/RenderTarget.h"

namespace platform {

namespace {

// The format a new field starts with: a device sans font (the system
// fallback), 12 pixels, black, left aligned.
TextFormat initialFormat() {
    TextFormat f("_sans", 12, 0x000000);
    f.align = TextFormatAlign::LEFT;
    f.leading = 0;
    f.letterSpacing = 0;
    return f;
}

// Rounds up and clamps to 0..kMaxRasterSide: a box of 100.2 gives 101, -3 gives 0 and 1e9 gives
// 4095.
int rasterSide(double v) {
    return static_cast<int>(std::clamp(std::ceil(v), 0.0, double(TextField::kMaxRasterSide)));
}

}  // namespace

TextField::TextField(Key key) : InteractiveObject(key), defaultFormat_(initialFormat()), format_(initialFormat()) {}

void TextField::setText(const std::string& text) {
    // Same text with the format already at its default needs nothing. A format that differs from
    // the default still resets, even when the text is the same.
    if (text == text_ && format_ == defaultFormat_) return;
    // More text after the text held, in the format it has: the layout goes
    // on from where it stopped (ensureLayout).
    const bool continues = format_ == defaultFormat_ && text.size() > text_.size() &&
                           text.compare(0, text_.size(), text_) == 0;
    // With "Hel" held, setting "Hello" counts as continuing: the layout stays clean with laidOut_
    // at 3, so ensureLayout extends it by two bytes instead of rebuilding it.
    text_ = text;
    format_ = defaultFormat_;
    if (!continues) textChanged();
}

int TextField::length() const { return static_cast<int>(utf8::utf16Length(text_)); }

void TextField::setDefaultTextFormat(const TextFormat& format) {
    defaultFormat_.merge(format);
    TextFormat before = format_;
    format_.merge(format);
    formatChanged(before);
}

void TextField::setTextFormat(const TextFormat& format) {
    TextFormat before = format_;
    format_.merge(format);
    formatChanged(before);
}

// Compares the formats with the colour taken out. Any other change needs a new layout, while a
// change of colour alone needs only new pixels.
void TextField::formatChanged(const TextFormat& before) {
    TextFormat recoloured = before;
    recoloured.color = format_.color;
    if (recoloured != format_) {
        textChanged();
    } else if (before.color != format_.color) {
        looksChanged();  // a new colour needs new pixels, not a new layout
    }
}

void TextField::setTextColor(std::uint32_t color) {
    defaultFormat_.color = color;
    format_.color = color;
    looksChanged();
}

// The box size under LEFT is worked out in ensureLayout, so a change of mode must go through a new
// layout.
void TextField::setAutoSize(TextFieldAutoSize mode) {
    autoSize_ = mode;
    textChanged();
}

void TextField::setBorder(bool on) {
    border_ = on;
    looksChanged();
}

void TextField::setBorderColor(std::uint32_t rgb) {
    // The alpha byte is dropped here, and drawInto always adds an opaque one.
    borderColor_ = rgb & 0xFFFFFF;
    looksChanged();
}

void TextField::setBackground(bool on) {
    background_ = on;
    looksChanged();
}

void TextField::setBackgroundColor(std::uint32_t rgb) {
    backgroundColor_ = rgb & 0xFFFFFF;
    looksChanged();
}

void TextField::textChanged() {
    layoutDirty_ = true;
    rasterDirty_ = true;
}

void TextField::ensureLayout() const {
    if (!layoutDirty_ && laidOut_ == text_.size()) return;
    // extend may refuse to continue the layout, and then a full build is made. Only a build
    // dirties the pixels; an extension leaves them for rasterized to add to from drawnTo_.
    if (layoutDirty_ || !layout_.extend(text_, laidOut_)) {
        layout_.build(text_, format_);
        rasterDirty_ = true;
    }
    laidOut_ = text_.size();
    layoutDirty_ = false;
    // The box follows the text plus a gutter on each side, and the pixels are redrawn only when
    // that box actually changes.
    if (autoSize_ == TextFieldAutoSize::LEFT) {
        double w = layout_.textWidth() + 2 * TextLayout::kGutter;
        double h = layout_.textHeight() + 2 * TextLayout::kGutter;
        if (w != boxWidth_ || h != boxHeight_) rasterDirty_ = true;
        boxWidth_ = w;
        boxHeight_ = h;
    }
}

double TextField::textWidth() const {
    ensureLayout();
    return layout_.textWidth();
}

double TextField::textHeight() const {
    ensureLayout();
    return layout_.textHeight();
}

int TextField::numLines() const {
    ensureLayout();
    return layout_.numLines();
}

void TextField::setWidth(double w) {
    if (std::isnan(w)) return;
    boxWidth_ = std::max(0.0, w);
    looksChanged();
}

void TextField::setHeight(double h) {
    if (std::isnan(h)) return;
    boxHeight_ = std::max(0.0, h);
    looksChanged();
}

// ensureLayout runs first because LEFT autosize can change the box.
Rectangle TextField::localBounds() const {
    ensureLayout();
    return {0, 0, boxWidth_, boxHeight_};
}

std::shared_ptr<const BitmapData> TextField::rasterized() const {
    ensureLayout();
    if (!rasterDirty_ && raster_) {
        // Clean pixels with a layout grown past drawnTo_: only the new glyphs are drawn, into the
        // same bitmap.
        if (!(drawnTo_ == layout_.end())) {
            // Glyphs added at the end are drawn over what the picture holds,
            // as a full redraw draws them after the others; a border stays
            // on top of them.
            const int w = raster_->width(), h = raster_->height();
            const PixelRect clip = border_ ? PixelRect{1, 1, w - 1, h - 1} : PixelRect{0, 0, w, h};
            layout_.drawFrom(*raster_, boxWidth_, format_.color.value_or(0), drawnTo_, clip);
            drawnTo_ = layout_.end();
        }
        return raster_;
    }
    redraw();
    drawnTo_ = layout_.end();
    rasterDirty_ = false;
    return raster_;
}

void TextField::redraw() const {
    // The picture covers the whole box, so it is kept while the box holds.
    int w = rasterSide(boxWidth_), h = rasterSide(boxHeight_);
    // A box that is zero on either side gives a 0 by 0 bitmap, which renderContent skips.
    if (w <= 0 || h <= 0) w = h = 0;
    // Keeping the same object at the same size lets the copy below report only the changed region.
    const bool reuse = raster_ && raster_->width() == w && raster_->height() == h;
    if (!reuse) {
        raster_ = std::make_shared<BitmapData>(w, h, true, 0);
        drawInto(*raster_);
        return;
    }
    // Drawn anew aside, then only the rows and columns that differ are
    // copied over: a renderer redraws just those.
    if (!scratch_ || scratch_->width() != w || scratch_->height() != h)
        scratch_ = std::make_unique<BitmapData>(w, h, true, 0);
    drawInto(*scratch_);
    const std::uint32_t* fresh = scratch_->pixels();
    const std::uint32_t* old = static_cast<const BitmapData&>(*raster_).pixels();
    PixelRect changed;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* a = fresh + static_cast<std::size_t>(y) * w;
        const std::uint32_t* b = old + static_cast<std::size_t>(y) * w;
        // Rows that are the same are skipped. A row that differs has at least one differing pixel,
        // so both scans stop inside it. For example, if columns 3 to 5 differ, x0 is 3 and x1 is
        // 6.
        if (std::memcmp(a, b, static_cast<std::size_t>(w) * 4) == 0) continue;
        int x0 = 0, x1 = w;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1 - 1] == b[x1 - 1]) --x1;
        // All the changed spans are merged into one bounding rectangle, which is copied in a
        // single call.
        changed = changed.united({x0, y, x1, y + 1});
    }
    if (!changed.empty())
        raster_->copyPixels(*scratch_,
                            {double(changed.x0), double(changed.y0), double(changed.x1 - changed.x0),
                             double(changed.y1 - changed.y0)},
                            {double(changed.x0), double(changed.y0)});
}

void TextField::drawInto(BitmapData& out) const {
    const int w = out.width(), h = out.height();
    // With no background the field starts fully transparent.
    out.fillRect(out.rect(), background_ ? (0xFF000000u | backgroundColor_) : 0);
    layout_.draw(out, boxWidth_, format_.color.value_or(0));
    // The border is drawn last, one pixel wide on each edge, over any glyph that reaches it.
    if (border_ && w > 0) {
        const std::uint32_t c = 0xFF000000u | borderColor_;
        out.fillRect({0, 0, double(w), 1}, c);
        out.fillRect({0, double(h - 1), double(w), 1}, c);
        out.fillRect({0, 0, 1, double(h)}, c);
        out.fillRect({double(w - 1), 0, 1, double(h)}, c);
    }
}

void TextField::renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    std::shared_ptr<const BitmapData> r = rasterized();
    if (r->width() == 0 || r->height() == 0) return;
    target.drawBitmap(*r, m, ct);
}

}  // namespace platform
