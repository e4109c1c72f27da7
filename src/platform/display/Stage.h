#pragma once
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"

namespace platform {

// The root of the display list. It routes the pointer: mouse events go to
// the top-most visible interactive object under the pointer; "mouseUp" goes
// to the object under the release; "click" follows a press and a release on
// the same object. Over and out follow the pointer as it moves.
class Stage : public DisplayObjectContainer {
public:
    Stage(Key key, int width, int height, std::uint32_t color = 0xFFFFFF);
    static std::shared_ptr<Stage> create(int width, int height, std::uint32_t color = 0xFFFFFF) {
        return std::make_shared<Stage>(Key{}, width, height, color);
    }
    ~Stage() override;

    int stageWidth() const { return stageWidth_; }
    int stageHeight() const { return stageHeight_; }
    // Makes the loop of `runtime` advance this stage's movie clips on every
    // update (the window does so for its stage).
    void advanceFromLoop(Runtime& runtime);
    bool advancedByLoop() const;

    // The window's client size changed: records it and sends "resize".
    void resize(int width, int height);

    std::uint32_t color;  // background, RGB
    double frameRate = kDefaultFrameRate;
    bool fullScreen = false;

    void mouseMove(double x, double y);
    void mouseDown(double x, double y);
    void mouseUp(double x, double y);

    // The interactive object that would receive the pointer at (x, y).
    InteractiveObject* mouseTarget(double x, double y);

private:
    void sendMouse(DisplayObject* target, const char* type, double x, double y);
    void updateOver(double x, double y);
    int stageWidth_;
    int stageHeight_;
    std::weak_ptr<DisplayObject> over_;
    std::weak_ptr<DisplayObject> pressed_;
    std::weak_ptr<DisplayObject> pressedButton_;
    bool buttonDown_ = false;
    Runtime::Handle advancedBy_;
};

}  // namespace platform
