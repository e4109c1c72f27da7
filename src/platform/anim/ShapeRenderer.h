#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <cairo.h>

#include "platform/anim/AnimateSymbols.h"
#include "platform/core/CHandle.h"
#include "platform/render/BitmapData.h"
#include "platform/render/BitmapSampler.h"

namespace platform {

using CairoSurface = CHandle<cairo_surface_t, cairo_surface_destroy>;
using CairoContext = CHandle<cairo_t, cairo_destroy>;
using CairoPattern = CHandle<cairo_pattern_t, cairo_pattern_destroy>;

// One axis of a nine-slice scaling: three linear pieces, split at two edges.
struct AxisWarp {
    double edge1 = 0, edge2 = 0;
    double scale[3] = {1, 1, 1};
    double offset[3] = {0, 0, 0};
    double apply(double v) const {
        const int i = v < edge1 ? 0 : (v <= edge2 ? 1 : 2);
        return v * scale[i] + offset[i];
    }
};

// Bends a drawing for nine-slice scaling: each point goes through `inner`
// into the scaled sprite's space, where each axis is warped on its own.
// Fills are laid over the bent outline as `fill` (the plain scaling) lays
// them; pens keep the width `inner` gives them.
struct ShapeWarp {
    Matrix inner;
    AxisWarp x, y;
    Matrix fill;
};

// Plays drawing commands the way a display list's vector drawing API does
// (fills close their paths and paint with the even-odd rule, strokes follow
// the pen with the current line style and lie over their fill) with cairo:
// into a recording, which tells what they cover, or straight into pixels.
class ShapeRenderer {
public:
    // Finds the picture of a bitmap symbol, for bitmap fills.
    using ImageLookup = std::function<BitmapDataPtr(int bitmapSymbolId)>;

    // Records what is drawn.
    explicit ShapeRenderer(ImageLookup images = {});
    // Draws into `pixels` (`stride` pixels a row), which hold `area` of the
    // space played into, as premultiplied ARGB (as cairo keeps them),
    // smoothed at the edges; they are cleared first. The same area always
    // comes out the same. Nothing is drawn into an area larger than kMaxSize
    // on a side.
    ShapeRenderer(ImageLookup images, std::uint32_t* pixels, const PixelRect& area, std::size_t stride);
    ~ShapeRenderer();
    ShapeRenderer(const ShapeRenderer&) = delete;
    ShapeRenderer& operator=(const ShapeRenderer&) = delete;

    // Plays a shape's commands through `m`, bent first by `warp` when given.
    void drawShape(const std::vector<ShapeCommand>& commands, const Matrix& m = {}, const ShapeWarp* warp = nullptr);
    // Fills a glyph outline with one colour; style commands in it are ignored.
    void fillGlyph(const std::vector<ShapeCommand>& commands, const Matrix& m, std::uint32_t rgb, double alpha);

    // The outlines drawn so far, with the pens' widths, in the space they
    // were played into (empty when nothing was drawn).
    Rectangle bounds() const { return bounds_; }
    // The whole pixels that what was recorded touches (antialiasing included).
    PixelRect inkExtents();
    // Makes what was drawn into pixels readable; true when they were drawn.
    bool finishPixels();

    static constexpr int kMaxSize = 4095;

private:
    struct Gradient;
    struct PathOp {
        enum class Kind { Move, Line, Quad } kind;
        double x, y, cx, cy;
    };
    using Path = std::vector<PathOp>;
    struct StrokeJob {
        ShapeCommand style;
        Path path;
    };

    bool intoPixels() const { return area_.x1 > area_.x0; }
    void appendPath(const Path& path);
    void paintFill(const ShapeCommand& fill, const Path& path);
    // Sets a gradient worked out here as the source of the path being
    // filled (false: it is too large, and cairo's own is used).
    bool setGradientSource(const ShapeCommand& fill, const Matrix& fillMatrix);
    void paintStroke(const StrokeJob& job);
    // Adds the user-space box to the bounds, through the current transform.
    void addBounds(double x0, double y0, double x1, double y1);

    ImageLookup images_;
    const ShapeWarp* warp_ = nullptr;  // while a warped shape is played
    Rectangle bounds_;
    // The gradients the recording fills with; they outlive it.
    std::vector<std::unique_ptr<Gradient>> gradients_;
    PixelRect area_;        // drawing into pixels: the area they hold
    CairoSurface surface_;  // the recording, or the pixels
    CairoContext cr_;       // draws into it
};

}  // namespace platform
