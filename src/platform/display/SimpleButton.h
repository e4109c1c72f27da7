#pragma once
#include <memory>

#include "platform/display/InteractiveObject.h"

namespace platform {

// A button made of four display objects: up, over and down are shown by the
// pointer's state; the hit-test state is never drawn and decides where the
// button takes the pointer.
class SimpleButton : public InteractiveObject {
public:
    explicit SimpleButton(Key key, DisplayObjectPtr up = nullptr, DisplayObjectPtr over = nullptr,
                          DisplayObjectPtr down = nullptr, DisplayObjectPtr hitTest = nullptr);
    static std::shared_ptr<SimpleButton> create(DisplayObjectPtr up = nullptr, DisplayObjectPtr over = nullptr,
                                                DisplayObjectPtr down = nullptr, DisplayObjectPtr hitTest = nullptr) {
        return std::make_shared<SimpleButton>(Key{}, std::move(up), std::move(over), std::move(down),
                                              std::move(hitTest));
    }
    DisplayObjectPtr upState, overState, downState, hitTestState;
    bool enabled = true;

    // Which state shows; the stage updates it as the pointer moves.
    enum class State { UP, OVER, DOWN };
    State state = State::UP;
    DisplayObject* currentState() const;

    Rectangle localBounds() const override;
    DisplayObject* hitTestPoint(double stageX, double stageY, bool forMouse) override;
};

}  // namespace platform
