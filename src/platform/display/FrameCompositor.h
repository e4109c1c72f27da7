#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/DamageRegion.h"
#include "platform/render/RenderTarget.h"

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
// part is kept apart: a surface the size of the frame holds everything drawn
// below the lowest drawing that keeps changing, and a changed area starts
// from a copy of it and draws only the drawings from there up. That surface
// is kept up to date by damage too: where something below changes, it is
// drawn again there first. It is kept only while it saves work (more than
// a frame's worth of pictures below, a change seen twice lately) and costs
// four bytes a pixel of the stage while it is.
class FrameCompositor {
public:
    FrameCompositor();

    // Brings the frame up to date; returns the areas drawn again (empty when
    // nothing changed). The first update, and one after the stage's size or
    // colour changed, draws everything.
    const std::vector<PixelRect>& update(const Stage& stage);
    // The frame as last updated (null before the first update).
    const RenderTarget* frame() const { return frame_.get(); }
    // The next update draws the whole frame.
    void invalidate() { whole_ = true; }

    // How many of the frame's drawings (records, in order) the still surface
    // holds: 0 when none is kept.
    std::size_t stillDrawings() const { return cut_; }
    // The areas of the still surface drawn again by the last update.
    const std::vector<PixelRect>& stillRedrawn() const { return stillRects_; }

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
    void drawWhole(const Stage& stage, const PixelRect& whole);

    std::unique_ptr<RenderTarget> frame_;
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
    // on their own, valid wherever the frame is.
    SurfacePixels still_;
    std::size_t cut_ = 0;
    DamageRegion stillDamage_;
    std::vector<PixelRect> stillRects_;
    // The lowest record outside any layer that changed, in each recent update.
    std::array<std::size_t, kHistory> lows_;
    std::size_t lowsAt_ = 0;
};

}  // namespace platform
