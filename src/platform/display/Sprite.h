#pragma once
#include <memory>

#include "platform/display/DisplayObjectContainer.h"

namespace platform {

// The plain container that games build their scenes from.
class Sprite : public DisplayObjectContainer {
public:
    explicit Sprite(Key key) : DisplayObjectContainer(key) {}
    static std::shared_ptr<Sprite> create() { return std::make_shared<Sprite>(Key{}); }
};

}  // namespace platform
