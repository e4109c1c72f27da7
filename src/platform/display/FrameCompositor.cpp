#include "platform/display/FrameCompositor.h"

#include <unordered_map>

#include "platform/display/DisplayRenderer.h"
#include "platform/display/Stage.h"
#include "platform/render/BlendModes.h"

namespace platform {

namespace {

// The (object, index) of the layer a record was drawn into; (0, 0) for none.
std::pair<std::uint64_t, std::uint32_t> layerOf(const std::vector<DrawRecord>& records, const DrawRecord& r) {
    if (r.layer < 0) return {0, 0};
    const DrawRecord& layer = records[static_cast<std::size_t>(r.layer)];
    return {layer.object, layer.index};
}

// Everything but the picture's version: two records that agree here and in
// the version put the same pixels in the same place.
bool sameLook(const DrawRecord& a, const DrawRecord& b) {
    if (a.picture != b.picture || !(a.matrix == b.matrix) || !(a.colorTransform == b.colorTransform) ||
        a.blend != b.blend || a.smoothing != b.smoothing)
        return false;
    // A layer composited with a blend that acts where the group left nothing
    // reaches as far as its bounds.
    if (a.kind == DrawRecord::Kind::LAYER && !BlendModes::transparentIsNoOp(a.blend) && !(a.bounds == b.bounds))
        return false;
    // A layer processed as a whole (a filter) spreads any change within it:
    // it counts as changed all over when anything drawn into it changed.
    if (a.reach != b.reach || a.inner != b.inner || (a.reach > 0 && !(a.bounds == b.bounds))) return false;
    return true;
}

}  // namespace

std::size_t FrameCompositor::RecordKeyHash::operator()(const RecordKey& k) const {
    return std::hash<std::uint64_t>()(k.object * 1000003u + k.index * 2u + (k.kind == DrawRecord::Kind::LAYER));
}

const std::vector<PixelRect>& FrameCompositor::update(const Stage& stage) {
    const int w = stage.stageWidth(), h = stage.stageHeight();
    const PixelRect whole{0, 0, w, h};
    if (!frame_ || frame_->width() != w || frame_->height() != h) {
        frame_ = std::make_unique<RenderTarget>(w, h);
        whole_ = true;
    }
    const std::uint32_t color = 0xFF000000u | (stage.color & 0xFFFFFF);
    if (color != color_) whole_ = true;
    color_ = color;

    current_.clear();
    frame_->setRecorder(&current_);
    renderDisplayObject(stage, *frame_, Matrix{});
    frame_->setRecorder(nullptr);

    damage_.clear();
    if (whole_) {
        damage_.add(whole);
        whole_ = false;
    } else {
        findChanges(whole);
    }
    previous_.swap(current_);

    const std::vector<PixelRect>& rects = damage_.simplify(whole);
    if (!rects.empty()) {
        frame_->setClip(rects);
        renderStage(stage, *frame_);
        frame_->setClip({});
    }
    return rects;
}

void FrameCompositor::findChanges(const PixelRect& whole) {
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash>& before = before_;
    before.clear();
    for (std::size_t i = 0; i < previous_.size(); ++i) {
        // An object drawn twice under one name cannot be matched: it counts
        // as changed wherever it is.
        auto [it, fresh] = before.emplace(keyOf(previous_[i]), i);
        if (!fresh) {
            damage_.add(previous_[i].bounds);
            damage_.add(previous_[it->second].bounds);
        }
    }
    std::vector<bool>& matched = matched_;
    matched.assign(previous_.size(), false);
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash>& seen = seen_;
    seen.clear();
    // The latest place in the previous frame among the records matched so
    // far: a record found earlier than that was drawn before one it now
    // follows, so where the two overlap the order changed.
    std::size_t latest = 0;
    bool any = false;
    for (const DrawRecord& now : current_) {
        const RecordKey key = keyOf(now);
        auto found = before.find(key);
        if (found == before.end() || !seen.emplace(key, 0).second) {
            damage_.add(now.bounds);  // new, or drawn twice under one name
            continue;
        }
        const DrawRecord& then = previous_[found->second];
        matched[found->second] = true;
        const bool reordered = any && found->second < latest;
        if (!any || found->second > latest) latest = found->second;
        any = true;
        // A layer's bounds follow what is drawn into it, whose changes are
        // found on their own; a picture's follow its place.
        const bool moved = now.kind == DrawRecord::Kind::PICTURE && !(then.bounds == now.bounds);
        if (reordered || moved || !sameLook(then, now) || layerOf(previous_, then) != layerOf(current_, now)) {
            damage_.add(then.bounds);
            damage_.add(now.bounds);
            continue;
        }
        if (then.version == now.version || !now.picture) continue;
        // The same picture in the same place with some of its pixels changed:
        // only those areas, as they land on the frame.
        scratch_.clear();
        if (!now.picture->changesSince(then.version, scratch_)) {
            damage_.add(now.bounds);
            continue;
        }
        // Smoothing mixes each changed pixel into its neighbours too.
        const double grow = now.smoothing ? 1 : 0;
        for (const PixelRect& area : scratch_) {
            Rectangle r{area.x0 - grow, area.y0 - grow, area.x1 - area.x0 + 2 * grow, area.y1 - area.y0 + 2 * grow};
            damage_.add(PixelRect::covering(now.matrix.transformRect(r)).intersected(now.bounds).intersected(whole));
        }
    }
    for (std::size_t i = 0; i < previous_.size(); ++i)
        if (!matched[i]) damage_.add(previous_[i].bounds);
}

}  // namespace platform
