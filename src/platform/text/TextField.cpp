#include "platform/text/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/render/RenderTarget.h"
#include "platform/text/Utf8.h"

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

int rasterSide(double v) {
    return static_cast<int>(std::clamp(std::ceil(v), 0.0, double(TextField::kMaxRasterSide)));
}

}  // namespace

TextField::TextField() : defaultFormat_(initialFormat()), format_(initialFormat()) {}

void TextField::setText(const std::string& text) {
    if (text == text_ && format_ == defaultFormat_) return;
    text_ = text;
    format_ = defaultFormat_;
    textChanged();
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

void TextField::setAutoSize(TextFieldAutoSize mode) {
    autoSize_ = mode;
    textChanged();
}

void TextField::setBorder(bool on) {
    border_ = on;
    looksChanged();
}

void TextField::setBorderColor(std::uint32_t rgb) {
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
    if (!layoutDirty_) return;
    layout_.build(text_, format_);
    layoutDirty_ = false;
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

Rectangle TextField::localBounds() const {
    ensureLayout();
    return {0, 0, boxWidth_, boxHeight_};
}

BitmapDataPtr TextField::rasterized() const {
    ensureLayout();
    if (!rasterDirty_ && raster_) return raster_;
    const int boxW = rasterSide(boxWidth_), boxH = rasterSide(boxHeight_);
    int w = boxW, h = boxH;
    if (!background_ && !border_) {
        // Only the part the glyphs can reach needs pixels.
        w = std::min(w, std::max(0, layout_.inkRight(boxWidth_)));
        h = std::min(h, std::max(0, layout_.inkBottom()));
    }
    if (w <= 0 || h <= 0) w = h = 0;
    const std::uint32_t fill = background_ ? (0xFF000000u | backgroundColor_) : 0;
    if (raster_ && raster_->width() == w && raster_->height() == h) {
        raster_->fillRect(raster_->rect(), fill);
    } else {
        raster_ = std::make_shared<BitmapData>(w, h, true, fill);
    }
    layout_.draw(*raster_, boxWidth_, format_.color.value_or(0));
    if (border_ && w > 0) {
        const std::uint32_t c = 0xFF000000u | borderColor_;
        raster_->fillRect({0, 0, double(w), 1}, c);
        raster_->fillRect({0, double(h - 1), double(w), 1}, c);
        raster_->fillRect({0, 0, 1, double(h)}, c);
        raster_->fillRect({double(w - 1), 0, 1, double(h)}, c);
    }
    raster_->touch();
    rasterDirty_ = false;
    return raster_;
}

void TextField::renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    BitmapDataPtr r = rasterized();
    if (r->width() == 0 || r->height() == 0) return;
    target.drawBitmap(*r, m, ct);
}

}  // namespace platform
