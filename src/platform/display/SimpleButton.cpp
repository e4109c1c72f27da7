/*
 * Takes its bounds from the object that `state` picks, but answers hit tests by the hit-test
 * object alone.
 */
#include "platform/display/SimpleButton.h"



namespace platform {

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
    // Bounds follow the shown state, placed by its own matrix, so they change as the pointer
    // moves; no object for that state gives empty bounds.
    return s->matrix().transformRect(s->localBounds());
}

DisplayObject* SimpleButton::hitTestPoint(double stageX, double stageY, bool forMouse) {
    if (!visible || !hitTestState) return nullptr;
    Matrix inv;
    // The stage point is taken into the hit-test object's space; a matrix that cannot be inverted
    // hits nothing.
    if (!hitTestState->matrix().concat(concatenatedMatrix()).invert(inv)) return nullptr;
    Point q = inv.apply(stageX, stageY);
    return hitTestState->localBounds().contains(q.x, q.y) ? this : nullptr;
}

}  // namespace platform
