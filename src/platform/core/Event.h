/*
 * Defines the events handed to EventDispatcher listeners. The string type is matched exactly
 * against each listener's registered type, and the flags and dispatcher pointers travel with the
 * event. MouseEvent adds stage coordinates and bubbles by default; its local coordinates start at
 * zero.
 */
#pragma once
#include <string>

namespace platform {

class EventDispatcher;

// Event type names used across the program.
namespace EventType {
inline constexpr const char* ENTER_FRAME = "enterFrame";
inline constexpr const char* RESIZE = "resize";
inline constexpr const char* FULL_SCREEN = "fullScreen";
inline constexpr const char* ADDED_TO_STAGE = "addedToStage";
inline constexpr const char* TIMER = "timer";
inline constexpr const char* TIMER_COMPLETE = "timerComplete";
inline constexpr const char* SOUND_COMPLETE = "soundComplete";
inline constexpr const char* MOUSE_DOWN = "mouseDown";
inline constexpr const char* MOUSE_UP = "mouseUp";
inline constexpr const char* MOUSE_OVER = "mouseOver";
inline constexpr const char* MOUSE_OUT = "mouseOut";
inline constexpr const char* MOUSE_MOVE = "mouseMove";
inline constexpr const char* CLICK = "click";
}  // namespace EventType

class Event {
public:
    explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
        : type(std::move(type)), bubbles(bubbles), cancelable(cancelable) {}
    virtual ~Event() = default;

    std::string type;
    bool bubbles;
    bool cancelable;
    // Left null here. dispatchEvent sets it to the dispatcher only while it is still null, so an
    // event dispatched again keeps its first target.
    EventDispatcher* target = nullptr;
    // Set by notifyListeners to the dispatcher whose listeners are being called.
    EventDispatcher* currentTarget = nullptr;

    void stopPropagation() { propagationStopped = true; }
    bool propagationStopped = false;
};

class MouseEvent : public Event {
public:
    MouseEvent(std::string type, double stageX, double stageY, bool bubbles = true)
        : Event(std::move(type), bubbles), stageX(stageX), stageY(stageY) {}
    double stageX;
    double stageY;
    double localX = 0;
    double localY = 0;
    bool buttonDown = false;
};

}  // namespace platform
