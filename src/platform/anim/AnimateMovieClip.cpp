#include "platform/anim/AnimateMovieClip.h"

#include <algorithm>

#include "platform/anim/AnimateLibrary.h"
#include "platform/anim/AnimateShape.h"
#include "platform/text/TextField.h"

namespace platform {

namespace {

// A data file can nest sprites so that one frame would make an enormous
// number of instances; each outermost frame change may make this many.
constexpr long kInstanceBudget = 100000;
// Nesting deeper than this is not instantiated.
constexpr std::size_t kMaxNesting = 64;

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
    auto field = std::make_shared<TextField>();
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
    field->wordWrap = s.wordWrap;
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
    auto holder = std::make_shared<Sprite>();
    holder->addChild(field);
    return holder;
}

}  // namespace

AnimateMovieClip::AnimateMovieClip(std::shared_ptr<AnimateLibrary> library, const SpriteSymbol* symbol,
                                   std::vector<const SpriteSymbol*> lineage)
    : library_(std::move(library)), symbol_(symbol), lineage_(std::move(lineage)) {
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

const std::vector<AnimateFilter>* AnimateMovieClip::filtersOf(const DisplayObject* child) const {
    for (const auto& [id, inst] : instances_)
        if (inst.object.get() == child) return &inst.filters;
    return nullptr;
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
    }
    Instance& inst = it->second;
    inst.depth = r.depth;
    inst.createdOnFrame = frame;
    orderDirty_ = true;
    apply(inst, r);
    // Masks are not applied: the mask itself is hidden and what it would
    // clip shows whole.
    if (r.clipDepth > 0) inst.object->visible = false;
    return true;
}

void AnimateMovieClip::apply(Instance& inst, const AnimateFrameObject& r) {
    DisplayObject& o = *inst.object;
    if (r.matrix) o.setMatrix(*r.matrix);
    if (r.colorTransform) o.setColorTransform(*r.colorTransform);
    if (r.name) o.name = *r.name;
    if (r.visible) o.visible = *r.visible;
    if (r.blendMode) o.blendMode = *r.blendMode;
    if (r.cacheAsBitmap) o.cacheAsBitmap = *r.cacheAsBitmap;
    if (r.filters) inst.filters = *r.filters;
}

void AnimateMovieClip::remove(int id) {
    auto it = instances_.find(id);
    if (it == instances_.end()) return;
    // An instance that code has moved elsewhere stays where it is now.
    if (it->second.object->parent() == this) removeChild(it->second.object.get());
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

DisplayObjectPtr AnimateMovieClip::instantiate(int symbolId) {
    const AnimateSymbol* s = library_->symbolById(symbolId);
    if (!s || g_budgetLeft <= 0) return nullptr;
    --g_budgetLeft;
    switch (s->kind) {
        case AnimateSymbol::Kind::Bitmap: {
            const auto& b = static_cast<const BitmapSymbol&>(*s);
            auto bitmap = std::make_shared<Bitmap>(library_->bitmapOf(b));
            bitmap->smoothing = b.smooth.value_or(false);
            return bitmap;
        }
        case AnimateSymbol::Kind::Shape:
            return std::make_shared<AnimateShape>(library_->renderedShape(static_cast<const ShapeSymbol&>(*s)));
        case AnimateSymbol::Kind::StaticText:
            return std::make_shared<AnimateShape>(library_->renderedText(static_cast<const StaticTextSymbol&>(*s)));
        case AnimateSymbol::Kind::DynamicText:
            return makeDynamicText(static_cast<const DynamicTextSymbol&>(*s), *library_);
        case AnimateSymbol::Kind::Sprite: {
            const auto* sprite = static_cast<const SpriteSymbol*>(s);
            if (lineage_.size() >= kMaxNesting || std::find(lineage_.begin(), lineage_.end(), sprite) != lineage_.end())
                return nullptr;
            return std::make_shared<AnimateMovieClip>(library_, sprite, lineage_);
        }
        case AnimateSymbol::Kind::Button: {
            const auto& b = static_cast<const ButtonSymbol&>(*s);
            auto state = [&](const std::shared_ptr<SpriteSymbol>& st) -> DisplayObjectPtr {
                return std::make_shared<AnimateMovieClip>(library_, st.get(), lineage_);
            };
            return std::make_shared<SimpleButton>(state(b.upState), state(b.overState), state(b.downState),
                                                  state(b.hitState));
        }
        case AnimateSymbol::Kind::Font: return nullptr;
    }
    return nullptr;
}

}  // namespace platform
