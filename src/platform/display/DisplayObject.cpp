#include "platform/display/DisplayObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "platform/core/Runtime.h"
#include "platform/display/Stage.h"
#include "platform/render/RenderTarget.h"

namespace platform {

namespace {

std::uint64_t nextObjectId() {
    // Animation clips may be built while a library loads off the loop's thread.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

DisplayObject::DisplayObject(Key) : id_(nextObjectId()) {}

DisplayObject::~DisplayObject() {
    if (Runtime* runtime = enterFrameRuntime_.get()) runtime->removeEnterFrameListener(this);
}

void DisplayObject::listenersChanged(const std::string& type) {
    if (type != EventType::ENTER_FRAME) return;
    if (hasEventListener(EventType::ENTER_FRAME)) {
        // The loop that sends "enterFrame" is the current one when listening
        // starts; stopping and destruction go back to that same one.
        if (!enterFrameRuntime_.held()) enterFrameRuntime_ = Runtime::Handle(Runtime::current());
        if (Runtime* runtime = enterFrameRuntime_.get()) runtime->addEnterFrameListener(this);
    } else if (enterFrameRuntime_.held()) {
        if (Runtime* runtime = enterFrameRuntime_.get()) runtime->removeEnterFrameListener(this);
        enterFrameRuntime_ = Runtime::Handle();
    }
}

double DisplayObject::scaleX() const { return std::sqrt(matrix_.a * matrix_.a + matrix_.b * matrix_.b); }
double DisplayObject::scaleY() const { return std::sqrt(matrix_.c * matrix_.c + matrix_.d * matrix_.d); }

void DisplayObject::setScaleX(double v) {
    double cur = scaleX();
    if (cur == 0 || matrix_.b == 0) {
        matrix_.a = v;
        matrix_.b = 0;
    } else {
        matrix_.a *= v / cur;
        matrix_.b *= v / cur;
    }
}

void DisplayObject::setScaleY(double v) {
    double cur = scaleY();
    if (cur == 0 || matrix_.c == 0) {
        matrix_.d = v;
        matrix_.c = 0;
    } else {
        matrix_.c *= v / cur;
        matrix_.d *= v / cur;
    }
}

double DisplayObject::width() const { return matrix_.transformRect(localBounds()).width; }
double DisplayObject::height() const { return matrix_.transformRect(localBounds()).height; }

void DisplayObject::setWidth(double w) {
    double base = localBounds().width;
    if (base != 0) setScaleX(w / base);
}

void DisplayObject::setHeight(double h) {
    double base = localBounds().height;
    if (base != 0) setScaleY(h / base);
}

Stage* DisplayObject::stage() const {
    const DisplayObject* node = this;
    while (node->parent_) node = node->parent_;
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(node));
}

Matrix DisplayObject::concatenatedMatrix() const {
    Matrix m = matrix_;
    for (const DisplayObject* p = parent_; p; p = p->parent_) m = m.concat(p->matrix_);
    return m;
}

Rectangle DisplayObject::getBounds(const DisplayObject* target) const {
    Rectangle local = localBounds();
    if (target == this) return local;
    if (!target) return matrix_.transformRect(local);
    Matrix inv;
    if (!target->concatenatedMatrix().invert(inv)) return {};
    return concatenatedMatrix().concat(inv).transformRect(local);
}

Point DisplayObject::globalToLocal(const Point& p) const {
    Matrix inv;
    if (!concatenatedMatrix().invert(inv)) return {};
    return inv.apply(p.x, p.y);
}

Point DisplayObject::localToGlobal(const Point& p) const { return concatenatedMatrix().apply(p.x, p.y); }

bool DisplayObject::dispatchEvent(Event& event) {
    if (!event.target) event.target = this;
    // Keep the chain alive while listeners run: a handler may remove nodes.
    // Shared pointers own every display object; only one whose constructor
    // still runs, or whose destruction has begun, has no owner to hold. It
    // is not whole, so neither it nor anything above it hears the event.
    std::vector<std::shared_ptr<DisplayObject>> chain;
    for (DisplayObject* node = this; node; node = node->parent_) {
        std::shared_ptr<DisplayObject> held = node->weak_from_this().lock();
        if (!held) break;
        chain.push_back(std::move(held));
        if (!event.bubbles) break;
    }
    for (auto& node : chain) {
        node->notifyListeners(event);
        if (event.propagationStopped) break;
    }
    return true;
}

DisplayObject* DisplayObject::hitTestPoint(double stageX, double stageY, bool forMouse) {
    if (!visible) return nullptr;
    Rectangle b = localBounds();
    if (b.isEmpty()) return nullptr;
    // A flattened object (a scale of 0) covers no point.
    Matrix inv;
    if (!concatenatedMatrix().invert(inv)) return nullptr;
    Point p = inv.apply(stageX, stageY);
    return b.contains(p.x, p.y) ? this : nullptr;
}

// ---- containers ----

DisplayObjectContainer::~DisplayObjectContainer() {
    for (auto& c : children_) c->parent_ = nullptr;
}

DisplayObject* DisplayObjectContainer::addChild(DisplayObjectPtr child) {
    return addChildAt(std::move(child), numChildren());
}

DisplayObject* DisplayObjectContainer::addChildAt(DisplayObjectPtr child, int index) {
    if (!child) return nullptr;
    auto* asContainer = dynamic_cast<DisplayObjectContainer*>(child.get());
    if (child.get() == this || (asContainer && asContainer->contains(this)))
        throw std::invalid_argument("An object cannot be added as a child of itself or of one of its children.");
    if (child->parent_) {
        DisplayObjectContainer* old = child->parent_;
        int oldIndex = old->getChildIndex(child.get());
        old->children_.erase(old->children_.begin() + oldIndex);
        child->parent_ = nullptr;
        if (old == this && oldIndex < index) --index;
    }
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    return child.get();
}

DisplayObjectPtr DisplayObjectContainer::removeChild(DisplayObject* child) {
    int i = getChildIndex(child);
    if (i < 0) return nullptr;
    return removeChildAt(i);
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) return nullptr;
    DisplayObjectPtr c = children_[index];
    children_.erase(children_.begin() + index);
    c->parent_ = nullptr;
    return c;
}

void DisplayObjectContainer::removeChildren() {
    while (numChildren() > 0) removeChildAt(numChildren() - 1);
}

DisplayObject* DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index].get();
}

DisplayObjectPtr DisplayObjectContainer::childAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index];
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

void DisplayObjectContainer::setChildIndex(DisplayObject* child, int index) {
    int i = getChildIndex(child);
    if (i < 0) return;
    DisplayObjectPtr keep = children_[i];
    children_.erase(children_.begin() + i);
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, keep);
}

bool DisplayObjectContainer::contains(const DisplayObject* child) const {
    for (const DisplayObject* n = child; n; n = n->parent_)
        if (n == this) return true;
    return false;
}

Rectangle DisplayObjectContainer::localBounds() const {
    Rectangle r;
    for (auto& c : children_) r = r.united(c->matrix().transformRect(c->localBounds()));
    return r;
}

DisplayObject* DisplayObjectContainer::hitTestPoint(double stageX, double stageY, bool forMouse) {
    if (!visible) return nullptr;
    // For the pointer, a bare picture (a leaf that takes no mouse events, such
    // as a decoration layer drifting over the stage) is only a fallback: what
    // takes the mouse below it still gets the pointer. Sprites that hold
    // pictures and interactive leaves catch it as usual.
    DisplayObject* fallback = nullptr;
    for (int i = numChildren() - 1; i >= 0; --i) {
        DisplayObject* child = children_[i].get();
        DisplayObject* hit = child->hitTestPoint(stageX, stageY, forMouse);
        if (!hit) continue;
        bool barePicture = forMouse && hit == child && !child->isInteractive() &&
                           !dynamic_cast<DisplayObjectContainer*>(child);
        if (!barePicture) return hit;
        if (!fallback) fallback = hit;
    }
    return fallback;
}

void DisplayObjectContainer::advanceTime(int elapsedMs) {
    auto snapshot = children_;
    for (auto& c : snapshot) c->advanceTime(elapsedMs);
}

// ---- bitmap ----

Rectangle Bitmap::localBounds() const {
    if (!bitmapData) return {};
    return {0, 0, double(bitmapData->width()), double(bitmapData->height())};
}

void Bitmap::renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    if (!bitmapData) return;
    // In a mask a bitmap is its rectangle, whatever its pixels.
    if (target.coverageOnly())
        target.coverRectangle(bitmapData->width(), bitmapData->height(), m);
    else
        target.drawBitmap(*bitmapData, m, ct, BlendMode::NORMAL, smoothing);
}

// ---- simple button ----

SimpleButton::SimpleButton(Key key, DisplayObjectPtr up, DisplayObjectPtr over, DisplayObjectPtr down,
                           DisplayObjectPtr hitTest)
    : InteractiveObject(key),
      upState(std::move(up)),
      overState(std::move(over)),
      downState(std::move(down)),
      hitTestState(std::move(hitTest)) {}

DisplayObject* SimpleButton::currentState() const {
    switch (state) {
        case State::OVER: return overState.get();
        case State::DOWN: return downState.get();
        default: return upState.get();
    }
}

Rectangle SimpleButton::localBounds() const {
    DisplayObject* s = currentState();
    if (!s) return {};
    return s->matrix().transformRect(s->localBounds());
}

DisplayObject* SimpleButton::hitTestPoint(double stageX, double stageY, bool forMouse) {
    if (!visible || !hitTestState) return nullptr;
    Matrix inv;
    if (!hitTestState->matrix().concat(concatenatedMatrix()).invert(inv)) return nullptr;
    Point q = inv.apply(stageX, stageY);
    return hitTestState->localBounds().contains(q.x, q.y) ? this : nullptr;
}

}  // namespace platform
