#include "platform/anim/AnimateMovieClip.h"

#include <algorithm>

#include "platform/anim/AnimateFilters.h"
#include "platform/anim/AnimateLibrary.h"
#include "platform/anim/AnimateShape.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"
#include "platform/render/BlendModes.h"
#include "platform/render/PixelMath.h"
#include "platform/render/RenderTarget.h"
#include "platform/text/TextField.h"

namespace platform {

namespace {

// A data file can nest sprites so that one frame would make an enormous
// number of instances; each outermost frame change may make this many.
constexpr long kInstanceBudget = 100000;
// Nesting deeper than this is not instantiated.
constexpr std::size_t kMaxNesting = 64;
// Masks and filters draw on layers of the frame's size; this many at once
// at most, however deeply a data file nests them.
constexpr int kMaxEffectLayers = 16;

int g_buildDepth = 0;
long g_budgetLeft = 0;

// Frame changes nest (a new child sprite renders its first frame inside its
// parent's frame change); the budget is shared by the outermost change.
struct BuildScope {
    BuildScope() {
        if (g_buildDepth++ == 0) g_budgetLeft = kInstanceBudget;
    }
    ~BuildScope() { --g_buildDepth; }
};

// Texts that are marked as HTML show their characters without the markup.
std::string plainText(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}};
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            std::size_t end = html.find('>', i);
            if (end == std::string::npos) break;
            std::string tag = html.substr(i + 1, end - i - 1);
            if (tag == "br" || tag == "br/" || tag == "br /" || tag == "/p") out += '\n';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            bool matched = false;
            for (auto& [name, ch] : entities) {
                std::size_t n = std::char_traits<char>::length(name);
                if (html.compare(i, n, name) == 0) {
                    out += ch;
                    i += n;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += html[i++];
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

DisplayObjectPtr makeDynamicText(const DynamicTextSymbol& s, const AnimateLibrary& library) {
    auto field = TextField::create();
    TextFormat format;
    if (s.fontName) {
        format.font = *s.fontName;
    } else if (const AnimateSymbol* f = library.symbolById(s.fontID); f && f->kind == AnimateSymbol::Kind::Font) {
        format.font = static_cast<const FontSymbol*>(f)->name;
    }
    if (s.fontHeight > 0) format.size = s.fontHeight;
    format.color = s.color.value_or(0x000000);
    if (s.align == "center") format.align = TextFormatAlign::CENTER;
    else if (s.align == "right") format.align = TextFormatAlign::RIGHT;
    else format.align = TextFormatAlign::LEFT;
    if (s.leading) format.leading = *s.leading / 20.0;
    field->setDefaultTextFormat(format);
    field->selectable = s.selectable;
    // The symbol's "wordWrap" is not taken: a text field breaks its lines
    // only at line feeds.
    field->multiline = s.multiline;
    field->type = s.input ? TextFieldType::INPUT : TextFieldType::DYNAMIC;
    field->setBorder(s.border);
    field->setWidth(s.rect.width);
    field->setHeight(s.rect.height);
    std::string text = s.text.value_or("");
    field->setText(s.html ? plainText(text) : text);
    // The box's corner lies at the rectangle's corner; the timeline moves the holder.
    field->setX(s.rect.x);
    field->setY(s.rect.y);
    auto holder = Sprite::create();
    holder->addChild(field);
    return holder;
}

}  // namespace

AnimateMovieClip::AnimateMovieClip(Key key, std::shared_ptr<AnimateLibrary> library, const SpriteSymbol* symbol,
                                   std::vector<const SpriteSymbol*> lineage)
    : MovieClip(key), library_(std::move(library)), symbol_(symbol), lineage_(std::move(lineage)) {
    lineage_.push_back(symbol_);
    {
        BuildScope scope;
        goForward(1);
        appliedFrame_ = 1;
        if (orderDirty_) sortByDepth();
    }
    play();  // only a timeline of two or more frames plays
}

int AnimateMovieClip::totalFrames() const { return std::max<int>(1, static_cast<int>(symbol_->frames.size())); }

double AnimateMovieClip::frameRate() const { return library_->frameRate; }

void AnimateMovieClip::advanceTime(int elapsedMs) {
    // A clip made during its parent's step this update begins on its first
    // frame; time starts counting for it from the next update.
    if (skipNextAdvance_) {
        skipNextAdvance_ = false;
        return;
    }
    advancing_ = true;
    MovieClip::advanceTime(elapsedMs);
    advancing_ = false;
}

const AnimateMovieClip::Instance* AnimateMovieClip::instanceOf(const DisplayObject* child) const {
    auto it = byObject_.find(child);
    return it == byObject_.end() ? nullptr : it->second;
}

const std::vector<AnimateFilter>* AnimateMovieClip::filtersOf(const DisplayObject* child) const {
    const Instance* inst = instanceOf(child);
    return inst ? &inst->filters : nullptr;
}

void AnimateMovieClip::renderFrame(int frame) {
    if (frame == appliedFrame_) return;
    BuildScope scope;
    if (frame > appliedFrame_)
        goForward(frame);
    else
        rebuild(frame);
    appliedFrame_ = frame;
    if (orderDirty_) sortByDepth();
    contentChanged();
}

void AnimateMovieClip::goForward(int frame) {
    int last = std::min<int>(frame, static_cast<int>(symbol_->frames.size()));
    for (int f = appliedFrame_ + 1; f <= last; ++f) {
        for (const AnimateFrameObject& r : symbol_->frames[f - 1].objects) {
            switch (r.type) {
                case AnimateFrameObject::Type::Create: place(r, f); break;
                case AnimateFrameObject::Type::Update:
                    if (auto it = instances_.find(r.id); it != instances_.end()) apply(it->second, r);
                    break;
                case AnimateFrameObject::Type::Destroy: remove(r.id); break;
            }
        }
    }
}

void AnimateMovieClip::rebuild(int frame) {
    // What the timeline holds at `frame`: for each instance id, the frame of
    // its last placement and the records since.
    struct Placement {
        int createdOnFrame;
        std::vector<const AnimateFrameObject*> records;
    };
    std::map<int, Placement> wanted;
    int last = std::min<int>(frame, static_cast<int>(symbol_->frames.size()));
    for (int f = 1; f <= last; ++f) {
        for (const AnimateFrameObject& r : symbol_->frames[f - 1].objects) {
            switch (r.type) {
                case AnimateFrameObject::Type::Create: wanted[r.id] = {f, {&r}}; break;
                case AnimateFrameObject::Type::Update:
                    if (auto it = wanted.find(r.id); it != wanted.end()) it->second.records.push_back(&r);
                    break;
                case AnimateFrameObject::Type::Destroy: wanted.erase(r.id); break;
            }
        }
    }
    // Instances that are not the same placement any more go.
    std::vector<int> gone;
    for (const auto& [id, inst] : instances_) {
        auto it = wanted.find(id);
        if (it == wanted.end() || it->second.createdOnFrame != inst.createdOnFrame ||
            it->second.records.front()->symbol != inst.symbolId)
            gone.push_back(id);
    }
    for (int id : gone) remove(id);
    // The rest are placed again from their records.
    for (const auto& [id, placement] : wanted) {
        if (!place(*placement.records.front(), placement.createdOnFrame)) continue;
        Instance& inst = instances_.at(id);
        for (std::size_t i = 1; i < placement.records.size(); ++i) apply(inst, *placement.records[i]);
    }
}

bool AnimateMovieClip::place(const AnimateFrameObject& r, int frame) {
    auto it = instances_.find(r.id);
    if (it != instances_.end() && it->second.symbolId != r.symbol) {
        remove(r.id);
        it = instances_.end();
    }
    if (it == instances_.end()) {
        DisplayObjectPtr object = instantiate(r.symbol);
        if (!object) return false;
        Instance inst;
        inst.symbolId = r.symbol;
        inst.object = object;
        it = instances_.emplace(r.id, std::move(inst)).first;
        byObject_[object.get()] = &it->second;
        addChild(object);
        // A clip made while this one steps starts counting time next update.
        if (advancing_)
            if (auto* clip = dynamic_cast<AnimateMovieClip*>(object.get())) clip->skipNextAdvance_ = true;
    } else {
        // The same instance placed again: the timeline's properties start over.
        DisplayObject& o = *it->second.object;
        o.setMatrix(Matrix{});
        o.setColorTransform(ColorTransform{});
        o.blendMode = BlendMode::NORMAL;
        it->second.filters.clear();
        it->second.drawnFilters.clear();
        // A mask placed again as a plain instance shows again.
        if (it->second.clipDepth > 0 && r.clipDepth <= 0) o.visible = true;
    }
    Instance& inst = it->second;
    inst.depth = r.depth;
    inst.clipDepth = std::max(0, r.clipDepth);
    inst.createdOnFrame = frame;
    orderDirty_ = true;
    // A mask is never drawn as itself (whatever its records say of its
    // visibility), nor does it take the pointer: it only masks.
    if (inst.clipDepth > 0) inst.object->visible = false;
    apply(inst, r);
    return true;
}

void AnimateMovieClip::apply(Instance& inst, const AnimateFrameObject& r) {
    DisplayObject& o = *inst.object;
    if (r.matrix) o.setMatrix(*r.matrix);
    if (r.colorTransform) o.setColorTransform(*r.colorTransform);
    if (r.name) o.name = *r.name;
    if (r.visible && inst.clipDepth == 0) o.visible = *r.visible;
    if (r.blendMode) o.blendMode = *r.blendMode;
    if (r.cacheAsBitmap) o.cacheAsBitmap = *r.cacheAsBitmap;
    if (r.filters) {
        inst.filters = *r.filters;
        inst.drawnFilters = bitmapFiltersOf(inst.filters);
    }
}

void AnimateMovieClip::remove(int id) {
    auto it = instances_.find(id);
    if (it == instances_.end()) return;
    // An instance that code has moved elsewhere stays where it is now.
    if (it->second.object->parent() == this) removeChild(it->second.object.get());
    byObject_.erase(it->second.object.get());
    instances_.erase(it);
}

void AnimateMovieClip::sortByDepth() {
    orderDirty_ = false;
    std::vector<const Instance*> order;
    order.reserve(instances_.size());
    for (const auto& [id, inst] : instances_)
        if (inst.object->parent() == this) order.push_back(&inst);
    std::stable_sort(order.begin(), order.end(), [](const Instance* a, const Instance* b) { return a->depth < b->depth; });
    for (std::size_t i = 0; i < order.size(); ++i) {
        DisplayObject* o = order[i]->object.get();
        if (getChildAt(static_cast<int>(i)) != o) setChildIndex(o, static_cast<int>(i));
    }
}

bool AnimateMovieClip::mayNest(const SpriteSymbol* sprite) const {
    return lineage_.size() < kMaxNesting && std::find(lineage_.begin(), lineage_.end(), sprite) == lineage_.end();
}

DisplayObjectPtr AnimateMovieClip::instantiate(int symbolId) {
    const AnimateSymbol* s = library_->symbolById(symbolId);
    if (!s || g_budgetLeft <= 0) return nullptr;
    --g_budgetLeft;
    switch (s->kind) {
        case AnimateSymbol::Kind::Bitmap: {
            const auto& b = static_cast<const BitmapSymbol&>(*s);
            auto bitmap = Bitmap::create(library_->bitmapOf(b));
            bitmap->smoothing = b.smooth.value_or(false);
            return bitmap;
        }
        case AnimateSymbol::Kind::Shape:
        case AnimateSymbol::Kind::StaticText:
            // The outline is made when the shape first draws a mask, while
            // the library lasts.
            return AnimateShape::create(library_->drawingOf(*s),
                                        [library = std::weak_ptr<AnimateLibrary>(library_), s] {
                                            auto alive = library.lock();
                                            return alive ? alive->outlineOf(*s) : nullptr;
                                        });
        case AnimateSymbol::Kind::DynamicText:
            return makeDynamicText(static_cast<const DynamicTextSymbol&>(*s), *library_);
        case AnimateSymbol::Kind::Sprite: {
            const auto* sprite = static_cast<const SpriteSymbol*>(s);
            if (!mayNest(sprite)) return nullptr;
            return AnimateMovieClip::create(library_, sprite, lineage_);
        }
        case AnimateSymbol::Kind::Button: {
            const auto& b = static_cast<const ButtonSymbol&>(*s);
            // Its states nest like sprites: a button inside one of its own
            // states is not made.
            for (const auto& st : {b.upState, b.overState, b.downState, b.hitState})
                if (!mayNest(st.get())) return nullptr;
            auto state = [&](const std::shared_ptr<SpriteSymbol>& st) -> DisplayObjectPtr {
                return AnimateMovieClip::create(library_, st.get(), lineage_);
            };
            return SimpleButton::create(state(b.upState), state(b.overState), state(b.downState), state(b.hitState));
        }
        case AnimateSymbol::Kind::Font: return nullptr;
    }
    return nullptr;
}

// ---- drawing ----

namespace {

// One axis of the nine-slice scaling of content spanning b0..b1 with the
// grid's middle g0..g1, scaled by s: the parts before and after the middle
// keep their size (they shrink in proportion only when the whole becomes
// smaller than they are together), the middle takes what is left, and the
// whole spans what the plain scaling gives it.
AxisWarp nineSliceAxis(double b0, double b1, double g0, double g1, double s) {
    g0 = std::clamp(g0, b0, b1);
    g1 = std::clamp(g1, g0, b1);
    const double before = g0 - b0, after = b1 - g1, middle = g1 - g0;
    const double total = (b1 - b0) * s, start = b0 * s;
    double ends = 1, inside = 0;
    if (before + after > total)
        ends = before + after > 0 ? total / (before + after) : 0;
    else
        inside = middle > 0 ? (total - before - after) / middle : 0;
    AxisWarp a;
    a.edge1 = g0;
    a.edge2 = g1;
    a.scale[0] = ends;
    a.scale[1] = inside;
    a.scale[2] = ends;
    a.offset[0] = start - b0 * ends;
    a.offset[1] = start + before * ends - g0 * inside;
    a.offset[2] = start + total - after * ends - g1 * ends;
    return a;
}

}  // namespace

std::optional<ShapeWarp> AnimateMovieClip::nineSliceWarp(Matrix& warped, const Matrix& m) const {
    if (!symbol_->scale9Grid || symbol_->scale9Grid->isEmpty()) return std::nullopt;
    // The grid works on the sprite's own scale; a rotated or skewed sprite
    // scales plainly.
    const Matrix& own = matrix();
    if (own.b != 0 || own.c != 0 || own.a == 0 || own.d == 0) return std::nullopt;
    const double sx = std::abs(own.a), sy = std::abs(own.d);
    if (sx == 1 && sy == 1) return std::nullopt;
    Rectangle box;
    for (const DisplayObjectPtr& c : children()) {
        const Instance* inst = instanceOf(c.get());
        if (!c->visible || (inst && inst->clipDepth > 0)) continue;
        box = box.united(c->matrix().transformRect(c->localBounds()));
    }
    if (box.isEmpty()) return std::nullopt;
    const Rectangle& grid = *symbol_->scale9Grid;
    ShapeWarp warp;
    warp.x = nineSliceAxis(box.x, box.right(), grid.x, grid.right(), sx);
    warp.y = nineSliceAxis(box.y, box.bottom(), grid.y, grid.bottom(), sy);
    warp.fill = Matrix{sx, 0, 0, sy, 0, 0};
    warped = Matrix{1 / sx, 0, 0, 1 / sy, 0, 0}.concat(m);
    return warp;
}

void AnimateMovieClip::renderChildren(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    Pass pass{target, m, ct, std::nullopt, Matrix{}};
    pass.nineSlice = nineSliceWarp(pass.warped, m);
    drawRange(pass, 0, INT_MAX);
}

std::size_t AnimateMovieClip::drawRange(const Pass& pass, std::size_t from, int limit) const {
    const auto& kids = children();
    std::size_t i = from;
    while (i < kids.size()) {
        const DisplayObject& child = *kids[i];
        const Instance* inst = instanceOf(&child);
        // A masked run ends at the mask's depth, and before anything that
        // code added over the timeline.
        if (limit != INT_MAX && (!inst || inst->depth > limit)) break;
        if (!inst || inst->clipDepth <= 0) {
            drawChild(pass, child, inst);
            ++i;
            continue;
        }
        const int until = std::min(limit, inst->clipDepth);
        const std::size_t next = i + 1;
        const Instance* first = next < kids.size() ? instanceOf(kids[next].get()) : nullptr;
        if (!first || first->depth > until) {
            ++i;  // a mask over nothing
            continue;
        }
        if (pass.target.layerDepth() + 2 > kMaxEffectLayers) {
            // Masks nested too deeply to be given layers hide what they cover.
            for (i = next; i < kids.size(); ++i) {
                const Instance* covered = instanceOf(kids[i].get());
                if (!covered || covered->depth > until) break;
            }
            continue;
        }
        // What the mask covers: drawn on a layer of its own, then cut to the
        // mask's shape, then laid on what lies below.
        pass.target.pushLayer();
        i = drawRange(pass, next, until);
        pass.target.pushMaskLayer();
        drawContent(pass, child, ColorTransform{}, BlendMode::NORMAL);
        pass.target.popMaskLayer();
        pass.target.popLayer(ColorTransform{}, BlendMode::NORMAL);
    }
    return i;
}

void AnimateMovieClip::drawChild(const Pass& pass, const DisplayObject& child, const Instance* inst) const {
    if (!child.visible) return;
    const ColorTransform ct = pass.ct.concat(child.colorTransform());
    // Filters nested too deeply to be given a layer are left out, and so
    // are those of a mask's parts: a mask is only the shape of its fills.
    if (!inst || inst->drawnFilters.empty() || pass.target.coverageOnly() ||
        pass.target.layerDepth() + 1 > kMaxEffectLayers) {
        drawContent(pass, child, ct, child.blendMode);
        return;
    }
    if (BlendModes::transparentIsNoOp(child.blendMode) && pixel::showsNothing(ct)) return;
    // Filters work on the instance as drawn, before its colour transform
    // and blend mode, which then apply to the whole; their lengths are in
    // this clip's units. The layer holds the instance as far around the
    // area drawn as the filters read, so that an inner glow never takes
    // the edge of that area for the instance's edge.
    const double sx = std::hypot(pass.m.a, pass.m.b), sy = std::hypot(pass.m.c, pass.m.d);
    const std::vector<BitmapFilter>* chain = &inst->drawnFilters;
    pass.target.pushProcessedLayer(filters::reach(*chain, sx, sy), filters::digest(*chain, sx, sy));
    drawContent(pass, child, ColorTransform{}, BlendMode::NORMAL);
    pass.target.popLayer(ct, child.blendMode,
                         [chain, sx, sy](const RenderTarget::LayerRows& layer, PixelRect& drawn, const PixelRect& wanted,
                                         filters::Workspace& workspace) {
                             filters::applyToSurface(layer.rows, layer.top, layer.width, layer.height, drawn, wanted,
                                                     *chain, sx, sy, workspace);
                         });
}

void AnimateMovieClip::drawContent(const Pass& pass, const DisplayObject& child, const ColorTransform& ct,
                                   BlendMode blend) const {
    const auto* shape = pass.nineSlice ? dynamic_cast<const AnimateShape*>(&child) : nullptr;
    if (!shape) {
        renderDisplayRoot(child, pass.target, child.matrix().concat(pass.m), ct, blend);
        return;
    }
    ShapeWarp warp = *pass.nineSlice;
    warp.inner = child.matrix();
    warp.fill = child.matrix().concat(pass.nineSlice->fill);
    if (BlendModes::isOver(blend) || pass.target.coverageOnly()) {
        shape->renderWarped(pass.target, pass.warped, warp, ct);
        return;
    }
    if (BlendModes::transparentIsNoOp(blend) && pixel::showsNothing(ct)) return;
    pass.target.pushLayer();
    shape->renderWarped(pass.target, pass.warped, warp, ColorTransform{});
    pass.target.popLayer(ct, blend);
}

Rectangle AnimateMovieClip::localBounds() const {
    Rectangle r;
    for (const DisplayObjectPtr& c : children()) {
        const Instance* inst = instanceOf(c.get());
        if (inst && inst->clipDepth > 0) continue;
        Rectangle b = c->matrix().transformRect(c->localBounds());
        if (inst && !inst->drawnFilters.empty() && !b.isEmpty()) {
            const filters::Margins g = filters::margins(inst->drawnFilters, 1, 1);
            b = {b.x - g.left, b.y - g.top, b.width + g.left + g.right, b.height + g.top + g.bottom};
        }
        r = r.united(b);
    }
    return r;
}

}  // namespace platform
