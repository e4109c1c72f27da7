#pragma once
#include <vector>

#include "platform/display/InteractiveObject.h"

namespace platform {

// A display object with children, drawn in order, the last on top.
class DisplayObjectContainer : public InteractiveObject {
public:
    explicit DisplayObjectContainer(Key key) : InteractiveObject(key) {}
    ~DisplayObjectContainer() override;  // children that live on lose their parent

    bool mouseChildren = true;

    // Adding an object to itself or to one of its descendants throws
    // std::invalid_argument, as the list would become a loop.

    DisplayObject* addChild(DisplayObjectPtr child);
    DisplayObject* addChildAt(DisplayObjectPtr child, int index);
    DisplayObjectPtr removeChild(DisplayObject* child);
    DisplayObjectPtr removeChildAt(int index);
    void removeChildren();
    DisplayObject* getChildAt(int index) const;  // null when out of range
    DisplayObjectPtr childAt(int index) const;   // shared, null when out of range
    int getChildIndex(const DisplayObject* child) const;  // -1 when not a child
    void setChildIndex(DisplayObject* child, int index);
    bool contains(const DisplayObject* child) const;
    int numChildren() const { return static_cast<int>(children_.size()); }
    const std::vector<DisplayObjectPtr>& children() const { return children_; }

    Rectangle localBounds() const override;
    DisplayObject* hitTestPoint(double stageX, double stageY, bool forMouse) override;
    void advanceTime(int elapsedMs) override;
    bool playsAClip() const override;

private:
    std::vector<DisplayObjectPtr> children_;
    // The children as they were when advancing began (those added meanwhile
    // wait for the next turn), kept between turns so that a turn allocates
    // nothing; and whether a turn is under way.
    std::vector<DisplayObjectPtr> advancing_;
    bool inAdvance_ = false;
};

}  // namespace platform
