/*
 * Turns pointer input into display events and button states: each handler first refreshes the
 * object under the pointer, sending out and over when it changes, then sends its own event to the
 * target found at that point. Weak pointers remember the object under the pointer and the pressed
 * one, so the stage keeps neither alive. The stage can also be advanced by one runtime's loop at a
 * time.
 */
#include "platform/display/Stage.h"

#include "platform/core/Runtime.h"
#include "platform/display/SimpleButton.h"

namespace platform {

Stage::Stage(Key key, int width, int height, std::uint32_t color)
    : DisplayObjectContainer(key), color(color), stageWidth_(width), stageHeight_(height) {}

void Stage::advanceFromLoop(Runtime& runtime) {
    // Moving to another runtime first clears the callback left with the previous one.
    if (Runtime* before = advancedBy_.get(); before && before != &runtime) before->clearAdvance(this);
    advancedBy_ = Runtime::Handle(runtime);
    runtime.setAdvance(this, [this](int elapsedMs) {
        advanceTime(elapsedMs);
        // The loop hears back whether the stage still needs advancing: visible, with a clip
        // playing.
        return visible && playsAClip();
    });
}

Stage::~Stage() {
    if (Runtime* runtime = advancedBy_.get()) runtime->clearAdvance(this);
}

bool Stage::advancedByLoop() const {
    Runtime* runtime = advancedBy_.get();
    // The handle alone is not enough: the runtime's advance may since belong to another owner.
    return runtime && runtime->advanceOwner() == this;
}

void Stage::resize(int width, int height) {
    stageWidth_ = width;
    stageHeight_ = height;
    Event e(EventType::RESIZE);
    dispatchEvent(e);
}

InteractiveObject* Stage::mouseTarget(double x, double y) {
    DisplayObject* hit = DisplayObjectContainer::hitTestPoint(x, y, true);
    // Nothing hit goes to the stage.
    if (!hit || hit == this) return this;
    // The deepest object hit decides; the pointer belongs to the nearest
    // interactive object on its way up whose ancestors let their children
    // take the mouse.
    DisplayObject* target = nullptr;
    for (DisplayObject* n = hit; n; n = n->parent()) {
        auto* io = dynamic_cast<InteractiveObject*>(n);
        if (io && io->mouseEnabled && !target) target = n;
        auto* c = dynamic_cast<DisplayObjectContainer*>(n->parent());
        // A parent that keeps the mouse from its children drops any target found so far, so the
        // next interactive ancestor above it takes the pointer.
        if (c && !c->mouseChildren) target = nullptr;
    }
    auto* io = dynamic_cast<InteractiveObject*>(target);
    return io ? io : this;
}

void Stage::sendMouse(DisplayObject* target, const char* type, double x, double y) {
    if (!target) return;
    MouseEvent e(type, x, y, true);
    Point local = target->globalToLocal({x, y});
    e.localX = local.x;
    e.localY = local.y;
    e.buttonDown = buttonDown_;
    target->dispatchEvent(e);
}

// The stage and everything on it are owned through shared pointers.
static std::shared_ptr<DisplayObject> holdOf(DisplayObject* d) { return d ? d->shared_from_this() : nullptr; }

static void setButtonState(DisplayObject* d, SimpleButton::State s) {
    if (auto* b = dynamic_cast<SimpleButton*>(d)) b->state = s;
}

void Stage::updateOver(double x, double y) {
    auto target = holdOf(mouseTarget(x, y));
    auto old = over_.lock();
    if (old == target) return;
    if (old) {
        setButtonState(old.get(), SimpleButton::State::UP);
        sendMouse(old.get(), EventType::MOUSE_OUT, x, y);
    }
    over_ = target;
    if (target) {
        // A press that leaves and comes back while still held shows the button down again, not
        // over.
        bool pressedHere = buttonDown_ && pressedButton_.lock() == target;
        setButtonState(target.get(), pressedHere ? SimpleButton::State::DOWN : SimpleButton::State::OVER);
        sendMouse(target.get(), EventType::MOUSE_OVER, x, y);
    }
}

void Stage::mouseMove(double x, double y) {
    updateOver(x, y);
    sendMouse(mouseTarget(x, y), EventType::MOUSE_MOVE, x, y);
}

void Stage::mouseDown(double x, double y) {
    updateOver(x, y);
    buttonDown_ = true;
    auto target = holdOf(mouseTarget(x, y));
    pressed_ = target;
    pressedButton_ = target;
    setButtonState(target.get(), SimpleButton::State::DOWN);
    sendMouse(target.get(), EventType::MOUSE_DOWN, x, y);
}

void Stage::mouseUp(double x, double y) {
    updateOver(x, y);
    buttonDown_ = false;
    auto target = holdOf(mouseTarget(x, y));
    auto pressed = pressed_.lock();
    pressed_.reset();
    pressedButton_.reset();
    setButtonState(target.get(), SimpleButton::State::OVER);
    sendMouse(target.get(), EventType::MOUSE_UP, x, y);
    // Press on one object, release on another: the release target gets mouseUp but no click.
    if (pressed && pressed == target) sendMouse(target.get(), EventType::CLICK, x, y);
}

}  // namespace platform
