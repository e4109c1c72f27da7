#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/Geom.h"

namespace platform {

// The symbols of an animation library as read from its data file. Lengths
// and positions are already converted from twips to pixels.

// One drawing command of a shape or a font glyph.
struct ShapeCommand {
    enum class Op {
        BeginBitmapFill,    // bitmap, matrix, repeat, smooth
        BeginFill,          // colour, alpha
        BeginGradientFill,  // gradient
        ClearLineStyle,
        CurveTo,  // control x, y, anchor x, y
        EndFill,
        LineStyle,  // line
        LineTo,     // x, y
        MoveTo,     // x, y
    };
    Op op = Op::EndFill;
    double v[4] = {0, 0, 0, 0};  // coordinates (pixels)

    // Fill and line parameters, used by the ops that name them.
    std::uint32_t color = 0;  // RGB
    double alpha = 1;
    int bitmapId = 0;
    Matrix matrix;  // bitmap or gradient matrix (translation in pixels)
    bool repeat = false;
    bool smooth = false;

    enum class GradientType { Linear, Radial };
    enum class Spread { Pad, Reflect, Repeat };
    GradientType gradientType = GradientType::Linear;
    Spread spread = Spread::Pad;
    std::vector<std::uint32_t> colors;
    std::vector<double> alphas;
    std::vector<double> ratios;  // 0..255
    double focalPointRatio = 0;

    double thickness = 0;  // pixels; 0 draws a hairline
    enum class Caps { Round, None, Square };
    enum class Joints { Round, Bevel, Miter };
    Caps caps = Caps::Round;
    Joints joints = Joints::Round;
    double miterLimit = 3;
};

struct AnimateFilter {
    enum class Kind { Blur, ColorMatrix, DropShadow, Glow };
    Kind kind = Kind::Blur;
    std::vector<double> values;  // the filter's further elements, as numbers
};

// What one frame does to one instance.
struct AnimateFrameObject {
    enum class Type { Create = 0, Update = 1, Destroy = 2 };
    Type type = Type::Create;
    int id = 0;
    int symbol = 0;
    int depth = 0;
    int clipDepth = 0;
    std::optional<std::string> name;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<std::vector<AnimateFilter>> filters;
    std::optional<BlendMode> blendMode;
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
};

struct AnimateFrame {
    std::vector<std::string> labels;
    std::optional<std::string> scriptSource;
    std::vector<AnimateFrameObject> objects;
};

struct AnimateSymbol {
    enum class Kind { Bitmap = 0, Button = 1, DynamicText = 2, Font = 3, Shape = 4, Sprite = 5, StaticText = 6 };
    explicit AnimateSymbol(Kind k) : kind(k) {}
    virtual ~AnimateSymbol() = default;
    Kind kind;
    int id = 0;
    std::optional<std::string> className;
};

struct BitmapSymbol : AnimateSymbol {
    BitmapSymbol() : AnimateSymbol(Kind::Bitmap) {}
    std::optional<std::string> path;   // image asset id
    std::optional<std::string> alpha;  // image whose channel becomes the alpha
    std::optional<bool> smooth;
};

struct SpriteSymbol : AnimateSymbol {
    SpriteSymbol() : AnimateSymbol(Kind::Sprite) {}
    std::optional<std::string> baseClassName;
    std::optional<Rectangle> scale9Grid;
    std::vector<AnimateFrame> frames;
};

struct ButtonSymbol : AnimateSymbol {
    ButtonSymbol() : AnimateSymbol(Kind::Button) {}
    std::shared_ptr<SpriteSymbol> upState, overState, downState, hitState;
};

struct DynamicTextSymbol : AnimateSymbol {
    DynamicTextSymbol() : AnimateSymbol(Kind::DynamicText) {}
    std::optional<std::string> align;
    bool border = false;
    std::optional<std::uint32_t> color;
    double fontHeight = 0;  // pixels (stored in twips)
    int fontID = 0;
    std::optional<std::string> fontName;
    bool html = false;
    std::optional<int> indent, leading, leftMargin, rightMargin;
    bool input = false, multiline = false, password = false, selectable = false, wordWrap = false;
    std::optional<std::string> text;
    Rectangle rect;
};

struct FontSymbol : AnimateSymbol {
    FontSymbol() : AnimateSymbol(Kind::Font) {}
    std::optional<std::string> name;
    bool bold = false, italic = false;
    int ascent = 0, descent = 0, leading = 0;
    std::vector<int> codes;
    std::vector<double> advances;
    std::vector<std::vector<ShapeCommand>> glyphs;
};

struct ShapeSymbol : AnimateSymbol {
    ShapeSymbol() : AnimateSymbol(Kind::Shape) {}
    std::vector<ShapeCommand> commands;
};

struct StaticTextRecord {
    int fontID = 0;
    std::uint32_t color = 0;  // RGB, or ARGB when the top byte is set
    double fontHeight = 0;    // pixels
    double offsetX = 0, offsetY = 0;
    std::vector<int> glyphs;      // positions in the font's glyph list
    std::vector<double> advances;  // pixels
};

struct StaticTextSymbol : AnimateSymbol {
    StaticTextSymbol() : AnimateSymbol(Kind::StaticText) {}
    std::optional<Matrix> matrix;
    std::vector<StaticTextRecord> records;
};

using AnimateSymbolPtr = std::shared_ptr<AnimateSymbol>;

}  // namespace platform
