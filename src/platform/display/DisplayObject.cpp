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

}  // namespace platform
