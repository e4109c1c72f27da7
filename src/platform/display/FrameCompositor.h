#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/BandPool.h"
#include "platform/render/DamageRegion.h"
#include "platform/render/DrawPlan.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/SurfacePixels.h"

namespace platform {

class Stage;

// Keeps a frame of the stage up to date by drawing only what changed since
// the frame before. Each update first records what the display list would
// draw (cheap: no pixel is touched), compares it with the previous frame's
// records, and redraws just the areas where something appeared, went, moved,
// changed its look or its place among the others, or where a picture's own
// pixels changed. A frame in which nothing changed costs no drawing at all.
// The pixels are the same as those of a full redraw.
//
// Where the changes keep coming from the same few drawings above a still
// part of the picture (decorations moving over a back picture), the still
// part is kept apart: a surface holds everything drawn below the lowest
// drawing that keeps changing, over the part of the frame those drawings
// reach (the stage's colour lies beyond), and a changed area starts from a
// copy of it and draws only the drawings from there up. That surface is
// kept up to date by damage too: where something below changes, it is
// drawn again there first. It is kept only while it saves work (more than
// a frame's worth of pictures below, a change seen twice lately) and costs
// four bytes a pixel of its part while it is.
//
// The areas to draw are walked once, into a plan, and a large area (a movie
// over the whole window) is then drawn in horizontal bands side by side, by
// as many threads as the cores the process may run on: each band by the
// same code as a frame drawn in one piece, within its own rows, so the
// pixels are the same. The threads run no game code: they only draw what
// the plan holds.
class FrameCompositor {
public:
    FrameCompositor();
    ~FrameCompositor();

    // Below this many pixels to draw a frame is drawn in one piece, on the
    // calling thread: waking the others would cost more than it saves.
    static constexpr long long kBandPixels = 100'000;
    // And a band holds at most about this many: the layers a thread keeps
    // are as tall as the bands it draws, so a large window's frame is cut
    // into more bands than two a thread, to keep them short.
    static constexpr long long kMaxBandPixels = 1 << 20;
    // Draws areas of at least `minPixels` in `bands` bands (0: two for each
    // thread of the pool, more where a band would hold more than
    // `maxBandPixels`, and one piece on a machine of one core).
    void setBanding(int bands, long long minPixels, long long maxBandPixels = kMaxBandPixels);
    // The bands the last frame was drawn in (0 when nothing was drawn).
    int bandsDrawn() const { return bandsDrawn_; }
    // The targets that draw the bands, kept with their layers between
    // frames: one for each thread that draws, however many the bands.
    int bandTargets() const { return static_cast<int>(bandTargets_.size()); }

    // Brings the frame up to date; returns the areas drawn again (empty when
    // nothing changed). The first update, and one after the stage's size or
    // colour changed, draws everything.
    const std::vector<PixelRect>& update(const Stage& stage);
    // The frame as last updated (null before the first update).
    const RenderTarget* frame() const { return frame_.get(); }
    // Draws the frame on `pixels` (width by height, row after row, owned by
    // the caller: a window's own surface) from the next update on, while
    // the stage has that size, instead of on pixels of its own; null goes
    // back to its own. Other pixels than the last update's are drawn whole.
    void drawOn(std::uint32_t* pixels, int width, int height);
    // The next update draws the whole frame.
    void invalidate() { whole_ = true; }

    // How many of the frame's drawings (records, in order) the still surface
    // holds: 0 when none is kept.
    std::size_t stillDrawings() const { return cut_; }
    // The areas of the still surface drawn again by the last update.
    const std::vector<PixelRect>& stillRedrawn() const { return stillRects_; }
    // The part of the frame the still surface holds (empty when none is kept).
    PixelRect stillArea() const { return cut_ > 0 ? stillArea_ : PixelRect{}; }

private:
    static constexpr std::size_t kNone = SIZE_MAX;
    // Updates looked back on to tell the drawings that keep changing.
    static constexpr std::size_t kHistory = 16;

    struct RecordKey {
        std::uint64_t object;
        std::uint32_t index;
        DrawRecord::Kind kind;
        bool operator==(const RecordKey&) const = default;
    };
    struct RecordKeyHash {
        std::size_t operator()(const RecordKey& k) const;
    };
    // An area that changed, with the record behind it in the previous frame
    // and in this one (kNone where it has none).
    struct Change {
        PixelRect area;
        std::size_t then;
        std::size_t now;
    };
    static RecordKey keyOf(const DrawRecord& r) { return {r.object, r.index, r.kind}; }
    void findChanges(const PixelRect& whole);
    std::size_t lowestChange() const;
    std::size_t chooseCut(const PixelRect& whole);
    void findStillDamage(std::size_t cut, bool whole);
    // Draws the still surface and the frame where they changed.
    void draw(const Stage& stage, const PixelRect& whole);
    void drawWhole(const Stage& stage, const PixelRect& whole);
    // Walks the stage into the plan, drawing `rects` and only the calls
    // `first` to `end`; false when the walk did not make the calls its
    // recording made, so that the frame cannot be cut there.
    bool plan(const Stage& stage, const std::vector<PixelRect>& rects, std::size_t first, std::size_t end);
    // Draws the plan on `surface` (which holds `window` of the frame) within
    // `rects`, each area starting from the pixels of the still surface `from`
    // when given.
    void drawPlan(std::uint32_t* surface, const PixelRect& window, const std::vector<PixelRect>& rects,
                  const std::uint32_t* from);
    // Cuts `rects` into about n bands of rows holding about as many pixels each.
    void cutBands(const std::vector<PixelRect>& rects, int n);

    std::unique_ptr<RenderTarget> frame_;
    // The pixels drawOn names, and whether the frame is drawn on them.
    std::uint32_t* outside_ = nullptr;
    int outsideWidth_ = 0, outsideHeight_ = 0;
    bool onOutside_ = false;
    // The plan of the areas being drawn, the targets that draw its bands
    // (one for each thread, kept with their layers from frame to frame),
    // and the bands' clips.
    DrawPlan plan_;
    BandPool pool_;
    std::vector<std::unique_ptr<RenderTarget>> bandTargets_;
    std::vector<std::vector<PixelRect>> bandClips_;
    std::vector<long long> rowPixels_;
    int bands_ = 0;
    long long bandPixels_ = kBandPixels;
    long long maxBandPixels_ = kMaxBandPixels;
    int bandsDrawn_ = 0;
    std::vector<DrawRecord> previous_;
    std::vector<DrawRecord> current_;
    std::uint32_t color_ = 0;
    bool whole_ = true;
    DamageRegion damage_;
    std::vector<PixelRect> scratch_;
    // Kept from frame to frame so that comparing allocates nothing.
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash> before_;
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash> seen_;
    std::vector<bool> matched_;
    std::vector<Change> changes_;
    std::vector<std::size_t> matchOf_;  // for each record, its match in the previous frame
    std::vector<std::size_t> top_;      // for each record, the one outside any layer it lies in
    std::vector<std::size_t> placeOf_;  // for each previous record, its place in this frame

    // The still surface: the first cut_ records of the previous frame drawn
    // on their own, valid wherever the frame is. Its pages go once it has
    // been unused for kStillIdleFrames updates.
    static constexpr int kStillIdleFrames = 30;
    SurfacePixels still_;
    PixelRect stillArea_;  // the part of the frame it holds
    int stillUnused_ = 0;
    std::size_t cut_ = 0;
    DamageRegion stillDamage_;
    std::vector<PixelRect> stillRects_;
    // The lowest record outside any layer that changed, in each recent update.
    std::array<std::size_t, kHistory> lows_;
    std::size_t lowsAt_ = 0;
};

}  // namespace platform
