#pragma once
#include "platform/core/Event.h"

namespace platform {

// Sent on the stage when it enters or leaves full screen.
class FullScreenEvent : public Event {
public:
    FullScreenEvent(std::string type, bool bubbles = false, bool cancelable = false, bool fullScreen = false,
                    bool interactive = false)
        : Event(std::move(type), bubbles, cancelable), fullScreen(fullScreen), interactive(interactive) {}
    bool fullScreen;
    bool interactive;
};

}  // namespace platform
