#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/anim/PictureBudget.h"
#include "platform/anim/ShapeRenderer.h"
#include "platform/render/RenderTarget.h"

namespace platform {

class DisplayObject;
class ShapePicture;

// A vector drawing (a shape, or the glyphs of a static text) that is
// rasterised at the scale and rotation it is shown at, with smooth edges.
// Every instance of a symbol shares its drawing.
//
// Pictures are kept by the linear part of the matrix (quantised, so that the
// position of any point is off by at most a fraction of a pixel), so a still
// frame, or a drawing that only moves, is not rasterised again. A picture is
// kept once it has been shown for longer than a frame of its movie (by the
// budget's movie clock; without one, once shown in a third frame): one
// shown within one frame of the movie only (a drawing that turns or grows
// with every frame of its movie, which a 24 frames a second movie on a 30
// frames a second stage shows in one or two of the stage's frames) is
// rasterised into a scratch of the budget's, blended at once and
// forgotten, and only the part within the target at that; keeping it for a
// second frame would cost as much rasterising and its memory besides. Going
// by the movie's time, a stage that drops frames keeps still pictures as
// soon as one that does not, rather than rasterising them again in every
// frame it manages to draw. A frame is a recording of the compositor's, or,
// where nothing records, every drawing of the drawing.
class ShapeDrawing {
public:
    // Plays the drawing into `renderer` through `m`, bent by `warp` when given.
    using Painter = std::function<void(ShapeRenderer& renderer, const Matrix& m, const ShapeWarp* warp)>;

    // `images` finds the pictures of bitmap fills. The drawing's pictures
    // count against `budget` (a budget of its own without one).
    explicit ShapeDrawing(Painter painter, ShapeRenderer::ImageLookup images = {},
                          std::shared_ptr<PictureBudget> budget = nullptr);
    ~ShapeDrawing();
    ShapeDrawing(const ShapeDrawing&) = delete;
    ShapeDrawing& operator=(const ShapeDrawing&) = delete;

    // The outlines (with the pens' widths) in the drawing's own space.
    const Rectangle& bounds() const { return bounds_; }
    // The budget its pictures count against.
    PictureBudget& budget() const { return *budget_; }

    // Draws the drawing shown through `m` (bent by `warp` when given) into
    // the target with `ct`. The translation of `m` is rounded to whole
    // pixels, so a picture is copied, never resampled.
    void draw(RenderTarget& target, const Matrix& m, const ShapeWarp* warp, const ColorTransform& ct);

    // The picture draw() would show and the whole pixel of the target where
    // its top-left corner goes: the one kept, or else one made for the call
    // (and not kept). A drawing too large to keep whole is rasterised only
    // where it meets a target of width by height pixels.
    struct Placed {
        std::shared_ptr<const ShapePicture> picture;
        int x = 0;
        int y = 0;
    };
    Placed picture(const Matrix& m, const ShapeWarp* warp = nullptr, int targetWidth = 0, int targetHeight = 0);

    // How many times the drawing has been rasterised on the loop's thread
    // (for tests and benchmarks).
    int rasterisations() const { return rasterisations_; }

    // Rasterises ahead, on a thread of the budgets' own, the pictures that
    // the drawings in `shown` would keep over its next `frames` frames on a
    // stage of `fps` frames a second, shown through `m` (the space `shown`
    // lies in to the target's) in a target of width by height pixels, so
    // that those frames find them kept. Pictures already kept, and those
    // their budgets have no room for, are not made. `shown` is played on
    // meanwhile (advanced by the frames' time), so it should be an object
    // nobody shows. Returns at once: the walk through the frames is made
    // here, without touching a pixel, and the rasterising is left to the
    // thread, which runs nothing but the drawings' own painting. The first
    // frame drawn after a picture is made keeps it.
    static void rasteriseAhead(DisplayObject& shown, const Matrix& m, int width, int height, double fps, int frames);

    // Pictures kept per drawing, and drawings shown once remembered per drawing.
    static constexpr std::size_t kMaxPictures = 24;
    static constexpr std::size_t kMaxShownOnce = 32;
    // A picture larger than this, or than the target, is made only for the
    // part that is seen.
    static constexpr std::size_t kMaxWholePixels = 4u << 20;
    // Pictures are rasterised this many rows at a time (so that a picture
    // drawn at once needs a scratch of so many rows, and a gradient fill
    // is worked out for so many rows).
    static constexpr int kBandRows = 64;

private:
    friend class PictureBudget;
    // The frames that rasteriseAhead walks through, watching what is shown.
    class Foresight;
    // The walk being watched on this thread, if any.
    static Foresight* foresight();
    // Tells the walk that the drawing is shown through `m`.
    void showAhead(Foresight& walk, const Matrix& m, const ShapeWarp* warp, int targetWidth, int targetHeight);
    // How the drawing is shown through one matrix.
    struct View {
        Matrix linear;                // quantised, without the translation
        const ShapeWarp* warp = nullptr;
        int tx = 0, ty = 0;           // the whole pixel the drawing's origin goes to
        std::vector<double> drawing;  // names what the drawing is played through
        std::vector<double> key;      // names its picture: `drawing`, with the place and target when not whole
        bool whole = true;            // false: only the part seen is rasterised, even to be kept
        PixelRect seen;               // the target, in the picture's space (empty without one)
    };
    // A picture kept; its area is where it lies in the picture's space.
    struct Entry {
        std::vector<double> key;
        std::shared_ptr<ShapePicture> picture;
        PixelRect area;
        std::uint64_t lastUse = 0;
        std::uint64_t lastFrame = 0;  // the budget's frame it was last shown in
    };
    // A view not kept (yet), shown in `frames` frames so far.
    struct ShownOnce {
        std::vector<double> key;  // the view's
        PixelRect area;           // what a picture kept would hold
        PixelRect drawn;          // what is rasterised meanwhile: the part within the target
        std::uint64_t version = 0;
        int frames = 0;
        // The uses that counted its last two frames, and its last use: what
        // has not been used since its frame before this one may make room.
        std::uint64_t previousFrame = 0, lastFrame = 0, lastUse = 0;
        std::uint64_t recording = 0;  // the recording that counted its last frame
        // The movie clock's time at its first frame and at its last (NaN without one).
        double firstTime = 0, lastTime = 0;
    };

    bool viewOf(const Matrix& m, const ShapeWarp* warp, int targetWidth, int targetHeight, View& view) const;
    std::vector<double> keyOf(const Matrix& linear, const ShapeWarp* warp) const;
    // The drawing played through the view's matrix (the last one played is kept).
    ShapeRenderer& recordingOf(const View& view);
    // What a picture kept for the view would hold (empty when nothing is drawn).
    PixelRect areaOf(const View& view);
    Entry* findKept(const std::vector<double>& key);
    // The index in shownOnce_ of the view, counting this use (in `recording`,
    // 0 for none).
    std::size_t shownOnce(const View& view, std::uint64_t now, std::uint64_t recording);
    // Draws the view's `area` into `pixels` (its width a row), a band of
    // rows at a time; each band comes out the same whenever it is drawn.
    bool rasterise(const View& view, const PixelRect& area, std::uint32_t* pixels);
    // One band of the drawing through `linear` (and `warp`), as rasterise
    // draws it; it changes nothing, so any thread may draw a band.
    bool rasteriseBand(const Matrix& linear, const ShapeWarp* warp, const PixelRect& band, std::uint32_t* pixels,
                       std::size_t stride) const;
    // Whether a view has been shown long enough to be kept.
    bool lastedToKeep(const ShownOnce& shown) const;
    // Keeps a picture of the view when there is room for it (true).
    bool keep(const View& view, const ShownOnce& shown, std::uint64_t now);
    // Drops the pictures (of any drawing of the budget) used least recently,
    // and before `before`, until `coming` more pixels fit; false, with none
    // dropped, when they cannot.
    bool makeRoom(std::size_t coming, std::uint64_t before);
    // Drops a kept picture; the entry after it.
    std::vector<Entry>::iterator erase(std::vector<Entry>::iterator entry);
    // Lets go of the pictures last shown before the budget's frame `frame`.
    void dropShownBefore(std::uint64_t frame);
    std::uint64_t tick() { return ++budget_->clock_; }

    Painter painter_;
    ShapeRenderer::ImageLookup images_;
    Rectangle bounds_;
    double quantum_ = 1.0 / 64;
    std::vector<Entry> kept_;
    std::vector<ShownOnce> shownOnce_;
    std::unique_ptr<ShapeRenderer> recording_;
    std::vector<double> recordingKey_;
    std::shared_ptr<PictureBudget> budget_;
    int rasterisations_ = 0;
};

}  // namespace platform
