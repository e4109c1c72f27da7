#include "platform/display/FrameCompositor.h"

#include <algorithm>
#include <unordered_map>

#include "platform/display/DisplayRenderer.h"
#include "platform/display/Stage.h"
#include "platform/render/BlendModes.h"
#include "platform/render/SurfacePixels.h"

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
    // it counts as changed all over when anything drawn into it changed,
    // or when its bounds (what the process works on) did.
    if (a.processed != b.processed || a.reach != b.reach || a.inner != b.inner ||
        (a.processed && !(a.bounds == b.bounds)))
        return false;
    return true;
}

}  // namespace

std::size_t FrameCompositor::RecordKeyHash::operator()(const RecordKey& k) const {
    return std::hash<std::uint64_t>()(k.object * 1000003u + k.index * 2u + (k.kind == DrawRecord::Kind::LAYER));
}

FrameCompositor::FrameCompositor() { lows_.fill(kNone); }

FrameCompositor::~FrameCompositor() = default;

void FrameCompositor::drawOn(std::uint32_t* pixels, int width, int height) {
    outside_ = pixels;
    outsideWidth_ = width;
    outsideHeight_ = height;
}

void FrameCompositor::setBanding(int bands, long long minPixels, long long maxBandPixels) {
    bands_ = std::max(0, bands);
    bandPixels_ = std::max(0LL, minPixels);
    maxBandPixels_ = std::max(1LL, maxBandPixels);
}

const std::vector<PixelRect>& FrameCompositor::update(const Stage& stage) {
    const int w = stage.stageWidth(), h = stage.stageHeight();
    const PixelRect whole{0, 0, w, h};
    const bool outside = outside_ && outsideWidth_ == w && outsideHeight_ == h;
    if (!frame_ || frame_->width() != w || frame_->height() != h || outside != onOutside_ ||
        (outside && frame_->surface() != outside_)) {
        frame_ = outside ? std::make_unique<RenderTarget>(w, h, outside_) : std::make_unique<RenderTarget>(w, h);
        onOutside_ = outside;
        if (bandTargets_.empty() || bandTargets_[0]->width() != w || bandTargets_[0]->height() != h)
            bandTargets_.clear();
        whole_ = true;
    }
    const std::uint32_t color = 0xFF000000u | (stage.color & 0xFFFFFF);
    if (color != color_) whole_ = true;
    color_ = color;
    bandsDrawn_ = 0;
    for (auto& t : bandTargets_) t->endFrame();

    current_.clear();
    frame_->setRecorder(&current_);
    renderStage(stage, *frame_);
    frame_->setRecorder(nullptr);
    top_.resize(current_.size());
    for (std::size_t i = 0; i < current_.size(); ++i)
        top_[i] = current_[i].layer < 0 ? i : top_[static_cast<std::size_t>(current_[i].layer)];

    damage_.clear();
    changes_.clear();
    const bool redrawAll = whole_;
    whole_ = false;
    if (redrawAll) {
        damage_.add(whole);
    } else {
        findChanges(whole);
        for (const Change& c : changes_) damage_.add(c.area);
        lows_[lowsAt_++ % kHistory] = lowestChange();
    }
    const std::size_t cut = chooseCut(whole);
    findStillDamage(cut, redrawAll);
    previous_.swap(current_);
    cut_ = cut;

    // A frame whose drawing fails is not what the records say: the next
    // one is drawn whole.
    try {
        draw(stage, whole);
    } catch (...) {
        whole_ = true;
        throw;
    }
    return damage_.rects();
}

void FrameCompositor::draw(const Stage& stage, const PixelRect& whole) {
    // The still surface first, where it changed, then the frame from a copy
    // of it. A walk that does not make the drawing calls its recording made
    // cannot be cut in two: the frame is then drawn whole, the plain way.
    stillRects_ = stillDamage_.simplify(stillArea_);
    if (!stillRects_.empty()) {
        if (!plan(stage, stillRects_, 0, cut_)) {
            drawWhole(stage, whole);
            return;
        }
        drawPlan(still_.data(), stillArea_, stillRects_, nullptr);
    }
    const std::vector<PixelRect>& rects = damage_.simplify(whole);
    if (!rects.empty()) {
        if (!plan(stage, rects, cut_, kNone) && cut_ > 0) {
            drawWhole(stage, whole);
            return;
        }
        drawPlan(frame_->surface(), whole, rects, cut_ > 0 ? still_.data() : nullptr);
    }
}

bool FrameCompositor::plan(const Stage& stage, const std::vector<PixelRect>& rects, std::size_t first,
                           std::size_t end) {
    frame_->setPlan(&plan_);
    frame_->setClip(rects);
    frame_->drawOnly(first, end);
    renderStage(stage, *frame_);
    const bool same = frame_->callsCounted() == previous_.size();
    frame_->drawEverything();
    frame_->setClip({});
    frame_->setPlan(nullptr);
    return same;
}

void FrameCompositor::cutBands(const std::vector<PixelRect>& rects, int n) {
    bandClips_.clear();
    PixelRect box;
    long long total = 0;
    for (const PixelRect& r : rects) {
        box = box.united(r);
        total += r.area();
    }
    if (n <= 1 || box.empty()) {
        bandClips_.push_back(rects);
        return;
    }
    // The pixels to draw in each row, then cuts where the running count
    // passes each band's share.
    rowPixels_.assign(static_cast<std::size_t>(box.y1 - box.y0), 0);
    for (const PixelRect& r : rects)
        for (int y = r.y0; y < r.y1; ++y) rowPixels_[static_cast<std::size_t>(y - box.y0)] += r.x1 - r.x0;
    int from = box.y0;
    long long sum = 0;
    int band = 1;
    for (int y = box.y0; y < box.y1 && band < n; ++y) {
        sum += rowPixels_[static_cast<std::size_t>(y - box.y0)];
        if (sum * n < total * band) continue;
        bandClips_.emplace_back();
        for (const PixelRect& r : rects) {
            const PixelRect c = r.intersected({r.x0, from, r.x1, y + 1});
            if (!c.empty()) bandClips_.back().push_back(c);
        }
        from = y + 1;
        ++band;
    }
    bandClips_.emplace_back();
    for (const PixelRect& r : rects) {
        const PixelRect c = r.intersected({r.x0, from, r.x1, box.y1});
        if (!c.empty()) bandClips_.back().push_back(c);
    }
    bandClips_.erase(std::remove_if(bandClips_.begin(), bandClips_.end(),
                                    [](const std::vector<PixelRect>& c) { return c.empty(); }),
                     bandClips_.end());
}

void FrameCompositor::drawPlan(std::uint32_t* surface, const PixelRect& window, const std::vector<PixelRect>& rects,
                               const std::uint32_t* from) {
    long long pixels = 0;
    for (const PixelRect& r : rects) pixels += r.area();
    // Two bands for each thread, so that a thread the system holds up
    // keeps back only a small part of the frame: the others take the rest;
    // more in a large window, so that the layers kept stay short.
    // Bands asked for are cut even where one thread draws them all.
    int n = bands_ > 0 ? bands_ : 2 * pool_.threads();
    if (pixels < bandPixels_ || (bands_ == 0 && pool_.threads() == 1)) n = 1;
    else if (bands_ == 0) n = static_cast<int>(std::max<long long>(n, (pixels + maxBandPixels_ - 1) / maxBandPixels_));
    cutBands(rects, n);
    n = static_cast<int>(bandClips_.size());
    // A target for each thread, whatever band it draws: the layers and
    // scratch a target keeps serve every band its thread draws.
    while (bandTargets_.size() < static_cast<std::size_t>(n == 1 ? 1 : pool_.threads()))
        bandTargets_.push_back(std::make_unique<RenderTarget>(frame_->width(), frame_->height(), nullptr));
    pool_.run(n, [&](int band, int thread) {
        std::unique_ptr<RenderTarget>& target = bandTargets_[static_cast<std::size_t>(thread)];
        try {
            target->drawOn(surface, window);
            target->setClip(bandClips_[static_cast<std::size_t>(band)]);
            // Beyond the still surface lies only the stage's colour.
            if (from) target->copyPixels(from, stillArea_, color_);
            plan_.drawInto(*target);
            target->setClip({});
        } catch (...) {
            // A band cut short leaves layers open: the next frame starts afresh.
            target = std::make_unique<RenderTarget>(frame_->width(), frame_->height(), nullptr);
            throw;
        }
    });
    bandsDrawn_ = std::max(bandsDrawn_, n);
}

void FrameCompositor::drawWhole(const Stage& stage, const PixelRect& whole) {
    cut_ = 0;
    // The cut is chosen afresh from changes to come, not tried again at once.
    lows_.fill(kNone);
    stillRects_.clear();
    const std::vector<PixelRect> all{whole};
    plan(stage, all, 0, kNone);
    drawPlan(frame_->surface(), whole, all, nullptr);
    damage_.clear();
    damage_.add(whole);
    damage_.simplify(whole);
}

void FrameCompositor::findChanges(const PixelRect& whole) {
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash>& before = before_;
    before.clear();
    for (std::size_t i = 0; i < previous_.size(); ++i) {
        // An object drawn twice under one name cannot be matched: it counts
        // as changed wherever it is.
        auto [it, fresh] = before.emplace(keyOf(previous_[i]), i);
        if (!fresh) {
            changes_.push_back({previous_[i].bounds, i, kNone});
            changes_.push_back({previous_[it->second].bounds, it->second, kNone});
        }
    }
    std::vector<bool>& matched = matched_;
    matched.assign(previous_.size(), false);
    matchOf_.assign(current_.size(), kNone);
    std::unordered_map<RecordKey, std::size_t, RecordKeyHash>& seen = seen_;
    seen.clear();
    // The latest place in the previous frame among the records matched so
    // far: a record found earlier than that was drawn before one it now
    // follows, so where the two overlap the order changed.
    std::size_t latest = 0;
    bool any = false;
    for (std::size_t i = 0; i < current_.size(); ++i) {
        const DrawRecord& now = current_[i];
        const RecordKey key = keyOf(now);
        auto found = before.find(key);
        if (found == before.end() || !seen.emplace(key, 0).second) {
            changes_.push_back({now.bounds, kNone, i});  // new, or drawn twice under one name
            continue;
        }
        const std::size_t p = found->second;
        const DrawRecord& then = previous_[p];
        matched[p] = true;
        matchOf_[i] = p;
        const bool reordered = any && p < latest;
        if (!any || p > latest) latest = p;
        any = true;
        // A layer's bounds follow what is drawn into it, whose changes are
        // found on their own; a picture's follow its place.
        const bool moved = now.kind == DrawRecord::Kind::PICTURE && !(then.bounds == now.bounds);
        if (reordered || moved || !sameLook(then, now) || layerOf(previous_, then) != layerOf(current_, now)) {
            changes_.push_back({then.bounds, p, i});
            changes_.push_back({now.bounds, p, i});
            continue;
        }
        if (then.version == now.version) continue;
        // The same picture in the same place with some of its pixels changed:
        // only those areas, as they land on the frame. Pictures that are not
        // bitmaps keep no such account.
        scratch_.clear();
        if (!now.picture || !now.picture->changesSince(then.version, scratch_)) {
            changes_.push_back({now.bounds, p, i});
            continue;
        }
        // Smoothing mixes each changed pixel into its neighbours too.
        const double grow = now.smoothing ? 1 : 0;
        for (const PixelRect& area : scratch_) {
            Rectangle r{area.x0 - grow, area.y0 - grow, area.x1 - area.x0 + 2 * grow, area.y1 - area.y0 + 2 * grow};
            changes_.push_back(
                {PixelRect::covering(now.matrix.transformRect(r)).intersected(now.bounds).intersected(whole), p, i});
        }
    }
    // Each previous record's place in this frame: its own when matched,
    // else just after the last matched record before it.
    placeOf_.resize(previous_.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < current_.size(); ++i)
        if (matchOf_[i] != kNone) placeOf_[matchOf_[i]] = i;
    for (std::size_t p = 0; p < previous_.size(); ++p) {
        if (matched[p]) {
            next = placeOf_[p] + 1;
            continue;
        }
        placeOf_[p] = next;
        changes_.push_back({previous_[p].bounds, p, kNone});
    }
}

std::size_t FrameCompositor::lowestChange() const {
    std::size_t low = kNone;
    for (const Change& c : changes_) {
        if (c.area.empty()) continue;
        std::size_t at = c.now != kNone ? c.now : placeOf_[c.then];
        if (at < top_.size()) at = top_[at];
        low = std::min(low, at);
    }
    return low;
}

std::size_t FrameCompositor::chooseCut(const PixelRect& whole) {
    // The second lowest of the recent updates' lowest changes: a drawing
    // that changed once does not move the cut, one that keeps changing does.
    std::size_t first = kNone, second = kNone;
    for (std::size_t low : lows_) {
        if (low < first) {
            second = first;
            first = low;
        } else if (low < second) {
            second = low;
        }
    }
    if (second >= current_.size()) return 0;
    const std::size_t cut = top_[second];
    // Worth a surface only when more than a frame's worth of pictures lies
    // below: one picture over the background draws about as fast as a copy.
    long long below = 0;
    for (std::size_t i = 0; i < cut; ++i)
        if (current_[i].kind == DrawRecord::Kind::PICTURE) below += current_[i].bounds.area();
    return below > whole.area() ? cut : 0;
}

void FrameCompositor::findStillDamage(std::size_t cut, bool whole) {
    stillDamage_.clear();
    if (cut == 0) {
        // Its pages are kept a while: a movie whose every drawing changes
        // for a few frames (its first) soon has a cut again, and fresh pages
        // of a large window cost their first touch. (What it holds is drawn
        // again: every drawing below the new cut crosses it.)
        if (++stillUnused_ > kStillIdleFrames) still_ = SurfacePixels();
        return;
    }
    stillUnused_ = 0;
    // The surface holds only the part of the frame that the drawings below
    // the cut may touch (a stage narrower than the window leaves the sides
    // to its colour); it grows, drawn again whole, when they reach beyond.
    const PixelRect frame{0, 0, frame_->width(), frame_->height()};
    PixelRect needed;
    for (std::size_t i = 0; i < cut; ++i)
        if (current_[i].layer < 0) needed = needed.united(current_[i].bounds);
    needed = needed.intersected(frame);
    if (needed.empty()) needed = {0, 0, 1, 1};
    if (!still_.data() || !stillArea_.contains(needed) || !frame.contains(stillArea_)) {
        const PixelRect area = still_.data() ? needed.united(stillArea_).intersected(frame) : needed;
        if (!still_.data() || !(area == stillArea_))
            still_ = SurfacePixels(static_cast<std::size_t>(area.area()), SurfacePixels::Pages::Own);
        stillArea_ = area;
        whole = true;
    }
    if (whole) {
        stillDamage_.add(stillArea_);
        return;
    }
    // What changed below the cut, in either frame, and what crossed it
    // (the cut moved, or drawings moved across it).
    for (const Change& c : changes_)
        if ((c.then != kNone && c.then < cut_) || (c.now != kNone && c.now < cut)) stillDamage_.add(c.area);
    for (std::size_t i = 0; i < current_.size(); ++i) {
        const std::size_t p = matchOf_[i];
        if (p != kNone && (p < cut_) != (i < cut)) {
            stillDamage_.add(previous_[p].bounds);
            stillDamage_.add(current_[i].bounds);
        }
    }
}

}  // namespace platform
