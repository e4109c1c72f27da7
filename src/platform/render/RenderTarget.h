#pragma once
#include <cstdint>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Geom.h"

namespace platform {

class DisplayObject;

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

    std::uint32_t* data() { return pixels_.data(); }
    const std::uint32_t* data() const { return pixels_.data(); }

    // Groups (blend mode "layer", or a group alpha) render into an offscreen
    // layer that is composited back when popped.
    void pushLayer();
    void popLayer(const ColorTransform& ct, BlendMode blend);

private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::vector<std::uint32_t>> layers_;
};

// Renders a display object and its children into the target. `base` maps the
// object's parent space to target space; `ct` is the inherited colour
// transform. Hidden objects are skipped.
void renderDisplayObject(const DisplayObject& object, RenderTarget& target, const Matrix& base,
                         const ColorTransform& ct = {});

}  // namespace platform
