#pragma once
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
class FrameCompositor {
public:
    // Brings the frame up to date; returns the areas drawn again (empty when
    // nothing changed). The first update, and one after the stage's size or
    // colour changed, draws everything.
    const std::vector<PixelRect>& update(const Stage& stage);
    // The frame as last updated (null before the first update).
    const RenderTarget* frame() const { return frame_.get(); }
    // The next update draws the whole frame.
    void invalidate() { whole_ = true; }

private:
    struct RecordKey {
        std::uint64_t object;
        std::uint32_t index;
        DrawRecord::Kind kind;
        bool operator==(const RecordKey&) const = default;
    };
    struct RecordKeyHash {
        std::size_t operator()(const RecordKey& k) const;
    };
    static RecordKey keyOf(const DrawRecord& r) { return {r.object, r.index, r.kind}; }
    void findChanges(const PixelRect& whole);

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
};

}  // namespace platform
