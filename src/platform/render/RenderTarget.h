#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/render/BitmapData.h"
#include "platform/render/DrawPlan.h"
#include "platform/render/Geom.h"
#include "platform/render/SurfacePixels.h"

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

namespace filters {
struct Workspace;
}

// A CPU frame buffer of premultiplied ARGB pixels that the compositor draws
// into. Sampling is nearest-neighbour unless smoothing is asked for.
//
// Drawing can be limited to a set of disjoint clip rectangles (the parts of
// a frame that changed); every pixel drawn comes out exactly as it would in
// a drawing of the whole target. A target can also record instead of draw:
// each call then adds a DrawRecord and touches no pixel; or plan: each call
// that would draw is kept in a DrawPlan, to be drawn later.
//
// The surfaces of layers hold only the rows of the clip (a band of the
// frame, or the rows that changed) and are kept for the next frames, cleared
// where they were drawn on; those left unused for kIdleFrames frames
// (endFrame) go back to the system, as does the scratch of filters.
class RenderTarget {
public:
    RenderTarget(int width, int height);
    // A target that draws on pixels owned elsewhere (width by height, row
    // after row, such as a window's): null until drawOn names them.
    RenderTarget(int width, int height, std::uint32_t* pixels);
    ~RenderTarget();

    int width() const { return width_; }
    int height() const { return height_; }
    // Fills the clip rectangles (the whole target when unclipped); nothing
    // while recording.
    void clear(std::uint32_t argb);

    // Limits drawing to `rects` (disjoint, in target pixels); an empty list
    // lifts the limit.
    void setClip(const std::vector<PixelRect>& rects);
    const std::vector<PixelRect>& clip() const { return clip_; }

    // Records drawing calls into `out` instead of drawing (null: draw again).
    void setRecorder(std::vector<DrawRecord>* out);
    bool recording() const { return recorder_ != nullptr; }
    // Keeps the drawing calls that would draw in `plan` (cleared first)
    // instead of drawing them (null: draw again). Everything else works as
    // when drawing: the clip, drawOnly and the calls counted.
    void setPlan(DrawPlan* plan);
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
    // `owner`, when given, keeps the pixels alive while a plan holds them.
    struct Premultiplied {
        const std::uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        std::size_t stride = 0;
        std::uint64_t version = 0;
        std::shared_ptr<const void> owner = nullptr;
    };
    void drawPremultiplied(const Premultiplied& picture, int x, int y, const ColorTransform& ct,
                           BlendMode blend = BlendMode::NORMAL);
    // Draws a picture made as it is drawn: `area` of its pixels (premultiplied,
    // its pixel (0, 0) going to the whole pixel (x, y) of the target), which
    // `make` fills `bandRows` rows at a time, counted from the area's top, and
    // only for the rows the target draws. `make(rows, pixels, stride)` fills
    // the part `rows` of the area into `pixels` and must give the same pixels
    // whenever it is asked, from any thread (false: it could not, and nothing
    // more is drawn). It counts as one drawing call, recorded as a picture of
    // `version`. True when some of it is drawn (or kept in a plan to be).
    using RowMaker = std::function<bool(const PixelRect& rows, std::uint32_t* pixels, std::size_t stride)>;
    bool drawMade(const PixelRect& area, int x, int y, int bandRows, std::uint64_t version, const ColorTransform& ct,
                  const RowMaker& make);
    // Limits drawing to the calls numbered `first` up to `end` (excluded) of
    // the walks that follow, numbered as a recording numbers its records
    // (each picture drawn and each layer opened); the count starts again
    // here and the clear before the first call goes with call 0. Both ends
    // must fall between calls made outside any layer: a frame can then be
    // drawn in two parts, the calls below `first` kept elsewhere.
    void drawOnly(std::size_t first, std::size_t end);
    void drawEverything() { drawOnly(0, SIZE_MAX); }
    // The calls counted since drawOnly.
    std::size_t callsCounted() const { return calls_; }
    // Draws on `pixels` (width by height, owned elsewhere) from now on, with
    // no layer open; null for none. Given `window`, the pixels hold only
    // that part of the target, row after row, and a clip set from then on
    // keeps within it.
    void drawOn(std::uint32_t* pixels);
    void drawOn(std::uint32_t* pixels, const PixelRect& window);
    // The target's own surface (with no layer open), for targets that draw
    // on it (drawOn).
    std::uint32_t* surface() { return pixels_.data(); }
    // Copies `from`, which holds `window` of the target (row after row, as
    // wide as the window), into the clip rectangles; the clip beyond the
    // window is filled with the premultiplied pixel `beyond`.
    void copyPixels(const std::uint32_t* from, const PixelRect& window, std::uint32_t beyond);

    // Pixel read-back, un-premultiplied ARGB (0 outside the target).
    std::uint32_t getPixel32(int x, int y) const;
    // Copies the whole target into a bitmap of the same size (un-premultiplied).
    void copyTo(BitmapData& out) const;

    // The pixels of the target's own surface, premultiplied ARGB, row after row.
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
    // layer's pixels (premultiplied) and the part drawn on, which it may
    // change: a filter spreads beyond what was drawn. `process` names what
    // the process does (its kind and settings): a recording tells two frames
    // apart by it as by what is drawn into the layer.
    //
    // The process gets the rows of the layer from `top` on (`rows` holds row
    // `top`; the layer is width by height pixels), the part drawn on, which
    // it turns into the part that it may spread that to, and the part whose
    // results count (`wanted`, within the rows held): it may leave the rest
    // as it was, and writes nothing beyond it. It may run later, and on
    // another thread, so it keeps (by value) what it needs.
    struct LayerRows {
        std::uint32_t* rows;
        int width;
        int height;
        int top;
    };
    using LayerProcess =
        std::function<void(const LayerRows& layer, PixelRect& drawn, const PixelRect& wanted, filters::Workspace&)>;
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

    // Counts a frame: layer surfaces and scratch memory left unused for
    // kIdleFrames frames go back to the system, and so, every kIdleFrames
    // frames, do the rows of a kept surface that no use asked for
    // meanwhile (a tall area drawn once leaves no tall surfaces behind).
    void endFrame();
    static constexpr int kIdleFrames = 30;
    // The pixels of the layer surfaces and scratch kept for reuse (of a
    // surface that takes memory only where drawn, the rows it may hold).
    std::size_t keptPixels() const;

private:
    // A layer's surface: the rows from `top` of a surface the target's width.
    // Of its own rows, those from 0 to `rowsHeld` may take memory; the most
    // that a use asked for since the last trim is `rowsUsed`.
    struct Layer {
        SurfacePixels pixels;
        int top = 0;
        std::uint64_t lastUse = 0;
        int rowsUsed = 0;
        int rowsHeld = 0;
    };
    // Counts a drawing call and tells whether it is drawn.
    bool countCall() {
        const bool drawn = drawingNow();
        ++calls_;
        return drawn;
    }
    bool drawingNow() const { return calls_ >= first_ && calls_ < end_; }
    // The pixel (x, y) of the surface drawn on, which holds it.
    std::uint32_t* at(int x, int y) {
        return pixels_.data() + static_cast<std::size_t>(y - top_) * stride_ + static_cast<std::size_t>(x - left_);
    }
    // Closes the bookkeeping of the innermost layer; whether it was drawn.
    bool endDrawnLayer();
    void markDrawn(const PixelRect& area);
    // A call kept in the plan, to be filled in.
    DrawPlan::Op& planned(DrawPlan::OpKind kind);
    void openLayer(int reach, bool processed, std::uint64_t process = 0);
    void growClip(int reach);
    // Takes a cleared surface for rows y0 to y1 from those kept, or a new one.
    Layer takeSurface(int y0, int y1);
    // Draws on `layer` from now on, keeping the surface drawn on below it;
    // and back.
    void enterSurface(Layer&& layer);
    Layer leaveSurface();
    void keepSurface(Layer&& layer);
    void endRecordedLayer(BlendMode blend, const ColorTransform& ct, bool composited);
    void clearSurface(Layer& surface, const PixelRect& area) const;
    void compositeLayer(const Layer& layer, const PixelRect& area, const ColorTransform& ct, BlendMode blend);
    // Blends premultiplied rows over `area` of the surface; `src` holds the
    // pixel for the area's top-left corner.
    void blendPremultiplied(const std::uint32_t* src, std::size_t stride, const PixelRect& area,
                            const ColorTransform& ct, BlendMode blend);
    // The bounds of premultiplied pixels drawn at (x, y), empty when they draw
    // nothing; `ct` and `blend` become those a mask takes.
    PixelRect placedBounds(int x, int y, int width, int height, const ColorTransform*& ct, BlendMode& blend) const;
    void recordPicture(const PixelRect& bounds, std::uint64_t version, int x, int y, const ColorTransform& ct,
                       BlendMode blend);
    std::uint32_t* scratchRow();

    int width_;
    int height_;
    SurfacePixels pixels_;  // the surface drawn on: the target's own or the innermost layer's
    int top_ = 0;           // the row of the target that pixels_ starts at
    int left_ = 0;          // and the column
    std::size_t stride_;    // its pixels a row
    PixelRect window_;      // the part of the target that its own surface holds
    int rowsUsed_ = 0, rowsHeld_ = 0;  // of pixels_, when a layer's: as a Layer's
    std::vector<Layer> layers_;  // the surfaces below the current one
    std::vector<PixelRect> clip_;  // never empty: the whole target when unclipped
    // The part of the current surface drawn on since it was opened (what
    // its drawings may touch, whatever the clip), and that of each surface
    // below; a layer is composited and cleared only there.
    PixelRect dirty_;
    std::vector<PixelRect> dirtyBelow_;
    std::vector<std::vector<PixelRect>> clipBelow_;  // the clip of each surface below
    int maskDepth_ = 0;  // masks being drawn
    // Cleared layer surfaces kept for reuse, scratch rows, the rows of
    // pictures made as they are drawn, and the filters' scratch.
    std::vector<Layer> pool_;
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint32_t> made_;
    std::unique_ptr<filters::Workspace> workspace_;
    // Frames counted by endFrame, and the last that used each scratch.
    std::uint64_t frame_ = 0;
    std::uint64_t scratchUse_ = 0;
    std::uint64_t workspaceUse_ = 0;
    // Recording.
    std::vector<DrawRecord>* recorder_ = nullptr;
    std::uint64_t recording_ = 0;
    std::vector<int> openLayers_;  // records of the layers being drawn into
    std::uint64_t object_ = 0;
    std::uint32_t objectIndex_ = 0;
    // Planning.
    DrawPlan* plan_ = nullptr;
    // The calls drawn (drawOnly), and for each layer open whether its
    // opening was drawn.
    std::size_t first_ = 0;
    std::size_t end_ = SIZE_MAX;
    std::size_t calls_ = 0;
    std::vector<bool> layerDrawn_;
};

}  // namespace platform
