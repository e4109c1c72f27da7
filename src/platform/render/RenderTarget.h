#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/render/BitmapData.h"
#include "platform/render/Geom.h"

namespace platform {

// One drawing call as the compositor saw it, for telling what changed
// between two frames: a picture drawn, or a group flattened through a layer.
struct DrawRecord {
    enum class Kind : std::uint8_t { PICTURE, LAYER };
    Kind kind = Kind::PICTURE;
    std::uint64_t object = 0;   // id of the display object that drew it
    std::uint32_t index = 0;    // its n-th drawing in this frame
    PixelRect bounds;           // the target pixels it may touch
    const BitmapData* picture = nullptr;
    std::uint64_t version = 0;  // the picture's version when drawn
    Matrix matrix;
    ColorTransform colorTransform;
    BlendMode blend = BlendMode::NORMAL;
    bool smoothing = false;
    int layer = -1;             // the record of the layer it was drawn into, -1 for none
    // Layers processed as a whole (filters): how far a pixel's result
    // reaches. Those and layers composited where nothing was drawn in them
    // too: a digest of everything drawn into the layer (and of the process).
    bool processed = false;
    int reach = 0;
    std::uint64_t inner = 0;
};

// The zeroed pixels of one drawing surface. A large layer surface takes
// fresh pages of its own from the system, which use no memory until drawn
// on: a layer that covers a corner of the frame costs about that corner.
// Other surfaces (a target's own, often short-lived) come from the heap.
class SurfacePixels {
public:
    enum class Pages { Heap, Own };
    SurfacePixels() = default;
    SurfacePixels(std::size_t count, Pages pages);
    ~SurfacePixels();
    SurfacePixels(SurfacePixels&& other) noexcept;
    SurfacePixels& operator=(SurfacePixels&& other) noexcept;
    SurfacePixels(const SurfacePixels&) = delete;
    SurfacePixels& operator=(const SurfacePixels&) = delete;

    std::uint32_t* data() { return data_; }
    const std::uint32_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::uint32_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return data_[i]; }

private:
    void release();
    std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

// A CPU frame buffer of premultiplied ARGB pixels that the compositor draws
// into. Sampling is nearest-neighbour unless smoothing is asked for.
//
// Drawing can be limited to a set of disjoint clip rectangles (the parts of
// a frame that changed); every pixel drawn comes out exactly as it would in
// a drawing of the whole target. A target can also record instead of draw:
// each call then adds a DrawRecord and touches no pixel.
class RenderTarget {
public:
    RenderTarget(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Fills the clip rectangles (the whole target when unclipped); nothing
    // while recording.
    void clear(std::uint32_t argb);

    // Limits drawing to `rects` (disjoint, in target pixels); an empty list
    // lifts the limit.
    void setClip(const std::vector<PixelRect>& rects);

    // Records drawing calls into `out` instead of drawing (null: draw again).
    void setRecorder(std::vector<DrawRecord>* out);
    bool recording() const { return recorder_ != nullptr; }
    // Names the recording under way (0 when none), unlike any other of any
    // target: what counts frames by recordings counts each once, however
    // often it is drawn in it.
    std::uint64_t recordingNumber() const { return recorder_ ? recording_ : 0; }
    // Names the display object whose drawing calls follow.
    void setDrawingObject(std::uint64_t id);
    // Whether drawing into `area` would touch any pixel (or be recorded):
    // lets a maker skip pixels that would not be drawn.
    bool drawsInto(const PixelRect& area) const;

    // Draws a bitmap through a matrix (bitmap space to target space) with a
    // colour transform (clamped per pixel) and blend mode.
    void drawBitmap(const BitmapData& bitmap, const Matrix& m, const ColorTransform& ct,
                    BlendMode blend = BlendMode::NORMAL, bool smoothing = false);
    // Covers, opaque, the pixels that a bitmap of width by height drawn
    // through `m` covers, whatever its pixels: a bitmap in a mask.
    void coverRectangle(double width, double height, const Matrix& m);

    // Draws premultiplied pixels (width by height, `stride` pixels a row)
    // pixel for pixel with their top-left corner at the whole pixel (x, y).
    // `version` names the pixels for telling frames apart: the same version
    // must mean the same pixels. While recording, `pixels` may be null.
    struct Premultiplied {
        const std::uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        std::size_t stride = 0;
        std::uint64_t version = 0;
        // A further part of a picture begun with beginParts: not a drawing
        // call of its own.
        bool part = false;
    };
    void drawPremultiplied(const Premultiplied& picture, int x, int y, const ColorTransform& ct,
                           BlendMode blend = BlendMode::NORMAL);
    // Limits drawing to the calls numbered `first` up to `end` (excluded) of
    // the walks that follow, numbered as a recording numbers its records
    // (each picture drawn and each layer opened); the count starts again
    // here and the clear before the first call goes with call 0. Both ends
    // must fall between calls made outside any layer: a frame can then be
    // drawn in two parts, the calls below `first` kept elsewhere.
    void drawOnly(std::size_t first, std::size_t end);
    // A picture drawn in parts (bands, each only where the target draws)
    // counts as one drawing call, as its recording does: called once before
    // the parts, which then say `part`. False when the call falls outside
    // those drawOnly asked for: nothing of it is to be drawn.
    bool beginParts() { return countCall(); }
    void drawEverything() { drawOnly(0, SIZE_MAX); }
    // The calls counted since drawOnly.
    std::size_t callsCounted() const { return calls_; }
    // Exchanges the target's own pixels with `other`, a surface of width by
    // height pixels, while no layer is open: a second surface of the same
    // size is drawn on through the target.
    void swapPixels(SurfacePixels& other);
    // Copies `from` (a surface of the target's size) into the clip rectangles.
    void copyPixels(const SurfacePixels& from);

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
    // The layers open, counted alike whether the walk records, draws or
    // passes over them (drawOnly), so that it makes the same calls each way.
    int layerDepth() const {
        return static_cast<int>(recorder_ ? openLayers_.size() : layerDrawn_.size());
    }

    // A layer processed as a whole (a filter) names its reach: how far from
    // a pixel the process reads the layer's pixels. While it is open the
    // clip grows by that much, so that the process sees all it needs
    // wherever the frame is cut. popLayer with a process first hands it the
    // layer's pixels (premultiplied, width by height) and the part drawn on,
    // which it may change: a filter spreads beyond what was drawn.
    // `process` names what the process does (its kind and settings): a
    // recording tells two frames apart by it as by what is drawn into the layer.
    using LayerProcess = std::function<void(std::uint32_t* pixels, int width, int height, PixelRect& drawn)>;
    void pushProcessedLayer(int reach, std::uint64_t process);
    void popLayer(const ColorTransform& ct, BlendMode blend, const LayerProcess& process);

    // A mask: what is drawn between these two calls is the shape of a mask
    // over the layer beneath it, which must be a layer of its own. Each
    // pixel there is scaled by how much the shape covers it, so what the
    // mask does not cover becomes transparent. Nothing is composited.
    void pushMaskLayer();
    void popMaskLayer();
    // True while a mask is drawn: then only what drawings cover counts.
    // Colour transforms, blend modes and processes are left out, pictures
    // count by their alpha, and drawings made of fills are drawn with every
    // fill opaque (their makers look here).
    bool coverageOnly() const { return maskDepth_ > 0; }

private:
    // Counts a drawing call and tells whether it is drawn.
    bool countCall() {
        const bool drawn = drawingNow();
        ++calls_;
        return drawn;
    }
    bool drawingNow() const { return calls_ >= first_ && calls_ < end_; }
    // Closes the bookkeeping of the innermost layer; whether it was drawn.
    bool endDrawnLayer();
    void markDrawn(const PixelRect& area);
    void openLayer(int reach, bool processed, std::uint64_t process = 0);
    void endRecordedLayer(BlendMode blend, const ColorTransform& ct, bool composited);
    void clearSurface(SurfacePixels& surface, const PixelRect& area) const;
    void compositeLayer(const SurfacePixels& layer, const PixelRect& area, const ColorTransform& ct, BlendMode blend);
    // Blends premultiplied rows over `area` of the surface; `src` holds the
    // pixel for the area's top-left corner.
    void blendPremultiplied(const std::uint32_t* src, std::size_t stride, const PixelRect& area,
                            const ColorTransform& ct, BlendMode blend);

    int width_;
    int height_;
    SurfacePixels pixels_;
    std::vector<SurfacePixels> layers_;
    std::vector<PixelRect> clip_;  // never empty: the whole target when unclipped
    // The part of the current surface drawn on since it was opened (what
    // its drawings may touch, whatever the clip), and that of each surface
    // below; a layer is composited and cleared only there.
    PixelRect dirty_;
    std::vector<PixelRect> dirtyBelow_;
    std::vector<std::vector<PixelRect>> clipBelow_;  // the clip of each surface below
    int maskDepth_ = 0;  // masks being drawn
    // Cleared layer surfaces kept for reuse, and a scratch row.
    std::vector<SurfacePixels> pool_;
    std::vector<std::uint32_t> scratch_;
    // Recording.
    std::vector<DrawRecord>* recorder_ = nullptr;
    std::uint64_t recording_ = 0;
    std::vector<int> openLayers_;  // records of the layers being drawn into
    std::uint64_t object_ = 0;
    std::uint32_t objectIndex_ = 0;
    // The calls drawn (drawOnly), and for each layer open whether its
    // opening was drawn.
    std::size_t first_ = 0;
    std::size_t end_ = SIZE_MAX;
    std::size_t calls_ = 0;
    std::vector<bool> layerDrawn_;
};

}  // namespace platform
