#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Geom.h"
#include "platform/render/BitmapSampler.h"

namespace platform {

class DisplayObject;
class Stage;

// A CPU frame buffer of premultiplied ARGB pixels that the compositor draws
// into. Sampling is nearest-neighbour unless smoothing is asked for.
class RenderTarget {
public:
    RenderTarget(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    void clear(std::uint32_t argb);

    // Draws a bitmap through a matrix (bitmap space to target space) with a
    // colour transform (clamped per pixel) and blend mode.
    void drawBitmap(const BitmapData& bitmap, const Matrix& m, const ColorTransform& ct,
                    BlendMode blend = BlendMode::NORMAL, bool smoothing = false);

    // Pixel read-back, un-premultiplied ARGB (0 outside the target).
    std::uint32_t getPixel32(int x, int y) const;
    // Copies the whole target into a bitmap of the same size (un-premultiplied).
    void copyTo(BitmapData& out) const;

    // The pixels of the surface being drawn (the innermost open layer),
    // premultiplied ARGB, row after row. Writing through the non-const form
    // is allowed (leaf content such as text may do so); it counts the whole
    // surface as drawn on.
    std::uint32_t* data() {
        dirty_ = {0, 0, width_, height_};
        return pixels_.data();
    }
    const std::uint32_t* data() const { return pixels_.data(); }

    // Groups (blend mode "layer", or a group alpha) render into an offscreen
    // layer that is composited back when popped.
    void pushLayer();
    void popLayer(const ColorTransform& ct, BlendMode blend);
    int layerDepth() const { return static_cast<int>(layers_.size()); }

    // Like popLayer, but first hands the layer's pixels (premultiplied,
    // width by height) and the part drawn on to `process`, which may change
    // both: a filter spreads beyond what was drawn.
    using LayerProcess = std::function<void(std::uint32_t* pixels, int width, int height, PixelRect& drawn)>;
    void popLayer(const ColorTransform& ct, BlendMode blend, const LayerProcess& process);
    // Ends the innermost layer as a mask of the layer beneath it: each pixel
    // there is scaled by the mask's alpha, so what the mask does not cover
    // becomes transparent. Nothing is composited.
    void popMaskLayer();

private:
    struct Area {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    void markDrawn(int x0, int y0, int x1, int y1);

    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::vector<std::uint32_t>> layers_;
    // The part of the current surface drawn on since it was opened, and
    // that of each surface below; a layer is composited and cleared only there.
    Area dirty_;
    std::vector<Area> dirtyBelow_;
    // Cleared layer surfaces kept for reuse, and a scratch row.
    std::vector<std::vector<std::uint32_t>> pool_;
    std::vector<std::uint32_t> scratch_;
};

// Renders a display object and its children into the target. `base` maps the
// object's parent space to target space; `ct` is the inherited colour
// transform. Hidden objects are skipped.
void renderDisplayObject(const DisplayObject& object, RenderTarget& target, const Matrix& base,
                         const ColorTransform& ct = {});

// Renders a display object as the root of its own drawing: its own matrix,
// colour transform, blend mode and visibility are ignored, `m` and `ct` are
// used instead, and the whole is blended with `blend` (BitmapData::draw).
void renderDisplayRoot(const DisplayObject& object, RenderTarget& target, const Matrix& m, const ColorTransform& ct,
                       BlendMode blend = BlendMode::NORMAL);

// Clears the target to the stage's background colour and renders the stage.
void renderStage(const Stage& stage, RenderTarget& target);

}  // namespace platform
