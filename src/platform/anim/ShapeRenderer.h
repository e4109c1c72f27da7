#pragma once
#include <functional>
#include <vector>

#include <cairo.h>

#include "platform/anim/AnimateSymbols.h"
#include "platform/display/BitmapData.h"

namespace platform {

// A drawing rendered once: the picture and where its top-left corner lies in
// the drawing's own space.
struct RenderedShape {
    BitmapDataPtr bitmap;
    double x = 0;
    double y = 0;
};

// Plays drawing commands the way a display list's vector drawing API does
// (fills close their paths and paint with the even-odd rule, strokes follow
// the pen with the current line style and lie over their fill), records them
// with cairo and crops the result to the pixels drawn.
class ShapeRenderer {
public:
    // Finds the picture of a bitmap symbol, for bitmap fills.
    using ImageLookup = std::function<BitmapDataPtr(int bitmapSymbolId)>;

    explicit ShapeRenderer(ImageLookup images = {});
    ~ShapeRenderer();
    ShapeRenderer(const ShapeRenderer&) = delete;
    ShapeRenderer& operator=(const ShapeRenderer&) = delete;

    // Plays a shape's commands through `m`.
    void drawShape(const std::vector<ShapeCommand>& commands, const Matrix& m = {});
    // Fills a glyph outline with one colour; style commands in it are ignored.
    void fillGlyph(const std::vector<ShapeCommand>& commands, const Matrix& m, std::uint32_t rgb, double alpha);

    // The picture of everything drawn, straight (not premultiplied) ARGB. A
    // drawing larger than kMaxSize on a side is cut to that size.
    RenderedShape finish();

    static constexpr int kMaxSize = 4096;

private:
    struct PathOp {
        enum class Kind { Move, Line, Quad } kind;
        double x, y, cx, cy;
    };
    using Path = std::vector<PathOp>;
    struct StrokeJob {
        ShapeCommand style;
        Path path;
    };

    void appendPath(const Path& path);
    void paintFill(const ShapeCommand& fill, const Path& path);
    void paintStroke(const StrokeJob& job);

    ImageLookup images_;
    cairo_surface_t* recording_;
    cairo_t* cr_;
};

}  // namespace platform
