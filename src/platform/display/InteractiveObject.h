#pragma once
#include "platform/display/DisplayObject.h"

namespace platform {

// A display object that may take the pointer.
class InteractiveObject : public DisplayObject {
public:
    explicit InteractiveObject(Key key) : DisplayObject(key) {}
    bool mouseEnabled = true;
    bool isInteractive() const override { return mouseEnabled; }
};

}  // namespace platform
