// The text factories of F_ETC: every text field of the game, the plain and
// the labelled buttons, and the stage font's text format.
#include <cmath>

#include "platform/assets/Assets.h"
#include "platform/core/Utf8.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/SimpleButton.h"
#include "platform/render/BitmapData.h"
#include "platform/text/Font.h"
#include "platform/text/TextField.h"
#include "shell/F_ETC.h"

using platform::Bitmap;
using platform::BitmapData;
using platform::SimpleButton;
using platform::TextField;
using platform::TextFormat;

namespace {

// The label's scale on one axis: a label larger than the button shrinks to
// fill it; a smaller one takes the inverse ratio and is drawn smaller still.
double fitScale(int buttonSide, int labelSide) {
    if (labelSide > buttonSide) return double(buttonSide) / labelSide;
    if (buttonSide > labelSide) return double(labelSide) / buttonSide;
    return 1;
}

std::shared_ptr<Bitmap> bitmapOf(int width, int height, std::uint32_t fill) {
    return Bitmap::create(std::make_shared<BitmapData>(width, height, true, fill));
}

}  // namespace

TextFormat F_ETC::getStageFont() {
    TextFormat format;
    if (auto font = platform::Assets::current().getFont(stageFont)) format.font = font->fontName;
    return format;
}

std::shared_ptr<TextField> F_ETC::createTextField(const std::string& text, double size, std::uint32_t color,
                                                  std::optional<double> width, std::optional<double> height) {
    auto field = TextField::create();
    TextFormat format = getStageFont();
    format.size = size;
    format.color = color;
    if (width) field->setWidth(*width);
    if (height) field->setHeight(*height);
    field->type = platform::TextFieldType::DYNAMIC;
    field->selectable = false;
    // Unwrapped: a platform text field breaks its lines only at line feeds.
    if (!text.empty()) field->setText(text);
    // Set after the text on purpose: the default format also formats the
    // text the field already holds.
    field->setDefaultTextFormat(format);
    return field;
}

std::shared_ptr<SimpleButton> F_ETC::createSimpleButton(int width, int height, std::uint32_t upColor,
                                                        std::uint32_t overColor, std::uint32_t downColor, double x,
                                                        double y, int hitWidth, int hitHeight) {
    auto up = bitmapOf(width, height, upColor);
    auto over = bitmapOf(width, height, overColor);
    auto down = bitmapOf(width, height, downColor);
    for (auto* state : {up.get(), over.get(), down.get()}) {
        state->setX(x);
        state->setY(y);
    }
    if (hitWidth <= 0) hitWidth = width;
    if (hitHeight <= 0) hitHeight = height;
    // The hit area stays at the origin whatever the position of the states.
    auto hit = bitmapOf(hitWidth, hitHeight, 0xFF000000);
    return SimpleButton::create(up, over, down, hit);
}

std::shared_ptr<SimpleButton> F_ETC::createSimpleButton4Label(int width, int height, const std::string& label,
                                                              double /*size: labels are always laid out at 24*/,
                                                              std::optional<int> labelWidth,
                                                              std::optional<int> labelHeight,
                                                              std::optional<std::uint32_t> textColor, bool fit) {
    platform::Matrix matrix;
    std::shared_ptr<TextField> field;
    if (!label.empty()) {
        field = createTextField(label, 24, textColor.value_or(0xFF000000));
        if (!labelWidth && !labelHeight) {
            field->setAutoSize(platform::TextFieldAutoSize::LEFT);
            labelWidth = static_cast<int>(std::trunc(field->width()));
            labelHeight = static_cast<int>(std::trunc(field->height()));
        }
        if (!labelWidth) labelWidth = static_cast<int>(platform::utf8::utf16Length(label)) * 24;
        if (!labelHeight) labelHeight = 29;
    }

    auto up = std::make_shared<BitmapData>(width, height, true, 0x00FFFF00);
    if (field) {
        if (fit) matrix.scale(fitScale(width, *labelWidth), fitScale(height, *labelHeight));
        platform::drawToBitmap(*up, *field, &matrix);
    }

    // Translations come after the scale, so they are in the button's pixels.
    auto over = std::make_shared<BitmapData>(width, height, true, 0x00FF00EE);
    if (field) {
        matrix.translate(1, -4);
        TextFormat colour;
        colour.color = 0xFFCC5555;
        field->setTextFormat(colour);
        platform::drawToBitmap(*over, *field, &matrix);
    }

    auto down = std::make_shared<BitmapData>(width, height, true, 0x00FFEE00);
    if (field) {
        matrix.translate(0, 3);  // (1, -1) from the up position
        TextFormat colour;
        colour.color = 0xFFCC55CC;
        field->setTextFormat(colour);
        platform::drawToBitmap(*down, *field, &matrix);
    }

    auto hit = std::make_shared<BitmapData>(width, height, true, 0xFF000000);
    return SimpleButton::create(Bitmap::create(up), Bitmap::create(over), Bitmap::create(down), Bitmap::create(hit));
}
