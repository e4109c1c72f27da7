#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "platform/render/BitmapSampler.h"

namespace platform {

// Bitmap filters as display lists know them. Lengths (blur, distance) are in
// the units of the space the filtered object lies in; the compositor scales
// them to pixels. Defaults are those of the usual display-list platforms.

// A box blur repeated `quality` times. A blur of b spreads each pixel over a
// box of b / 2 (rounded down) pixels to either side.
struct BlurFilter {
    double blurX = 4;
    double blurY = 4;
    int quality = 1;
};

// Each straight (not premultiplied) channel becomes a weighted sum of the four
// plus an offset on the 0..255 scale: rows red, green, blue, alpha of
// (r, g, b, a, offset).
struct ColorMatrixFilter {
    std::array<double, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};

// The object's alpha, moved by `distance` in the direction `angle` (degrees,
// clockwise from the x axis), blurred, multiplied by `strength` (capped at
// opaque) and by `alpha`, in `color`. An outer shadow lies under the object;
// an inner one lies over it, inside its edges. `knockout` keeps the shadow
// only where the object is not (outer) or only the shadow (inner);
// `hideObject` leaves the object out.
struct DropShadowFilter {
    double distance = 4;
    double angle = 45;
    std::uint32_t color = 0x000000;
    double alpha = 1;
    double blurX = 4;
    double blurY = 4;
    double strength = 1;
    int quality = 1;
    bool inner = false;
    bool knockout = false;
    bool hideObject = false;
};

// A shadow that does not move: a halo around the object (or inside its edges).
struct GlowFilter {
    std::uint32_t color = 0xFF0000;
    double alpha = 1;
    double blurX = 6;
    double blurY = 6;
    double strength = 2;
    int quality = 1;
    bool inner = false;
    bool knockout = false;
};

using BitmapFilter = std::variant<BlurFilter, ColorMatrixFilter, DropShadowFilter, GlowFilter>;

namespace filters {

// Premultiplied ARGB pixels, row after row. Pixels outside count as fully
// transparent.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// How far a filter may spread what it is given, in whole pixels per side.
struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A blur, a colour matrix or a shadow in pixels, as the kernels take it.
struct Shadow {
    int dx = 0, dy = 0;  // offset of the shadow
    std::uint32_t rgb = 0;
    double alpha = 1;
    double strength = 1;
    int radiusX = 0, radiusY = 0, passes = 0;
    bool inner = false, knockout = false, hideObject = false;
};

// Box blurs of radius rx then ry (the box spans 2r + 1 pixels), `passes`
// times over; each channel of each pass is rounded to nearest.
void boxBlur(Image& image, int radiusX, int radiusY, int passes);
void colorMatrix(Image& image, const std::array<double, 20>& matrix);
void shadow(Image& image, const Shadow& s);

// A filter in pixels for an object drawn through a scale of (scaleX,
// scaleY) from its space to the pixels.
Shadow shadowOf(const DropShadowFilter& f, double scaleX, double scaleY);
Shadow shadowOf(const GlowFilter& f, double scaleX, double scaleY);
int blurRadius(double blur, double scale);
int passesOf(int quality);

// What a chain of filters may add around an object, and the chain itself,
// in order, each working on what the one before gave.
Margins margins(const std::vector<BitmapFilter>& chain, double scaleX, double scaleY);
// How far from a pixel a chain reads what it is given, in whole pixels
// either way: an inner shadow adds nothing around the object, but reads as
// far as it blurs and moves.
int reach(const std::vector<BitmapFilter>& chain, double scaleX, double scaleY);
void apply(Image& image, const std::vector<BitmapFilter>& chain, double scaleX, double scaleY);
// Names a chain at a scale: chains that differ in any setting differ here.
std::uint64_t digest(const std::vector<BitmapFilter>& chain, double scaleX, double scaleY);

// Runs a chain on the part `area` of a surface of width by height pixels
// (premultiplied ARGB), grown by the chain's margins within the surface;
// `area` becomes the part that may now hold something.
void applyToSurface(std::uint32_t* surface, int width, int height, PixelRect& area,
                    const std::vector<BitmapFilter>& chain, double scaleX, double scaleY);

// What a chain works with, kept from one use to the next so that a filter
// drawn every frame takes no fresh memory.
struct Scratch;
struct Workspace {
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    // The pixels its buffers hold.
    std::size_t pixels() const;
    Image image;
    std::unique_ptr<Scratch> scratch;
};

// The same on a surface of which only the rows from `top` on are held
// (`rows` holds row `top`), working out only the part of the grown area
// within `wanted` (which lies within the rows held): nothing beyond it is
// read or written. A result there is the one the whole area gives wherever
// all that the chain reaches from it (within the surface) lies in `wanted`.
void applyToSurface(std::uint32_t* rows, int top, int width, int height, PixelRect& area, const PixelRect& wanted,
                    const std::vector<BitmapFilter>& chain, double scaleX, double scaleY, Workspace& workspace);

}  // namespace filters

}  // namespace platform
