#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/anim/ShapeRenderer.h"

namespace platform {

// A vector drawing (a shape, or the glyphs of a static text) that is
// rasterised at the scale and rotation it is shown at, with smooth edges.
// Pictures are cached by the linear part of the matrix (quantised, so that
// the position of any point is off by at most a fraction of a pixel), so a
// still frame, or a drawing that only moves, is not rasterised again. Every
// instance of a symbol shares its drawing.
class ShapeDrawing;

// The pixels that a group of drawings (those of one animation library) may
// keep in pictures between them. When they would hold more, the pictures
// used least recently, whichever drawing holds them, go first.
//
// A larger target needs larger pictures: the budget grows to hold
// kTargets targets' worth of pixels for the largest target drawn into.
class PictureBudget {
public:
    explicit PictureBudget(std::size_t maxPixels) : base_(maxPixels), maxPixels_(maxPixels) {}
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    std::size_t maxPixels() const { return maxPixels_; }
    std::size_t heldPixels() const { return held_; }
    void fitTarget(int width, int height);

    static constexpr std::size_t kTargets = 4;

private:
    friend class ShapeDrawing;
    std::size_t base_;
    std::size_t maxPixels_;
    std::size_t held_ = 0;
    std::uint64_t clock_ = 0;  // counts uses of every drawing, for the least recently used
    std::vector<ShapeDrawing*> drawings_;
};

class ShapeDrawing {
public:
    // Plays the drawing into `renderer` through `m`, bent by `warp` when given.
    using Painter = std::function<void(ShapeRenderer& renderer, const Matrix& m, const ShapeWarp* warp)>;

    // `images` finds the pictures of bitmap fills. With a budget, the
    // drawing's pictures also count against it.
    explicit ShapeDrawing(Painter painter, ShapeRenderer::ImageLookup images = {},
                          std::shared_ptr<PictureBudget> budget = nullptr);
    ~ShapeDrawing();
    ShapeDrawing(const ShapeDrawing&) = delete;
    ShapeDrawing& operator=(const ShapeDrawing&) = delete;

    // The outlines (with the pens' widths) in the drawing's own space.
    const Rectangle& bounds() const { return bounds_; }

    // A picture of the drawing shown through `m` and the whole pixel of the
    // target where its top-left corner goes. The translation of `m` is
    // rounded to whole pixels, so the picture is copied, never resampled. A
    // drawing too large to keep whole is rasterised only where it meets the
    // target of width by height pixels.
    struct Placed {
        BitmapDataPtr bitmap;
        int x = 0;
        int y = 0;
    };
    Placed picture(const Matrix& m, const ShapeWarp* warp = nullptr, int targetWidth = 0, int targetHeight = 0);

    // How many times the drawing has been rasterised (for tests and benchmarks).
    int rasterisations() const { return rasterisations_; }

    // Pictures kept per drawing, and the pixels they may hold in all.
    static constexpr std::size_t kMaxPictures = 24;
    static constexpr std::size_t kMaxCachedPixels = 1u << 19;
    // A picture larger than this is made only for the part that is seen.
    static constexpr std::size_t kMaxWholePixels = 4u << 20;

private:
    struct Entry {
        std::vector<double> key;
        RenderedShape rendered;
        std::uint64_t lastUse = 0;
    };

    std::vector<double> keyOf(const Matrix& linear, const ShapeWarp* warp) const;
    // Drops the least recently used pictures until the cache, and the
    // budget, are within their limits with room for `coming` more pixels.
    void evict(std::size_t coming = 0);
    void fitBudget(std::size_t coming);
    bool mayDrop(const Entry& e) const;
    void erase(std::vector<Entry>::iterator entry);
    std::uint64_t tick() { return ++budget_->clock_; }

    Painter painter_;
    ShapeRenderer::ImageLookup images_;
    Rectangle bounds_;
    double quantum_ = 1.0 / 64;
    std::vector<Entry> cache_;
    std::optional<Entry> partial_;  // the last picture made for only the part seen
    std::shared_ptr<PictureBudget> budget_;
    int rasterisations_ = 0;
};

}  // namespace platform
