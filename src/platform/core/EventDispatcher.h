#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"

namespace platform {

// Identifies one listener: the owning object plus a tag naming the handler.
// Registering the same identity twice for one event type keeps a single
// registration; removing an unknown identity does nothing.
struct ListenerKey {
    const void* owner = nullptr;
    std::string tag;
    bool operator==(const ListenerKey&) const = default;
};

class EventDispatcher {
public:
    using Handler = std::function<void(Event&)>;

    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    virtual ~EventDispatcher() = default;

    void addEventListener(const std::string& type, ListenerKey key, Handler handler);
    void removeEventListener(const std::string& type, const ListenerKey& key);
    bool hasEventListener(const std::string& type) const;
    bool hasEventListener(const std::string& type, const ListenerKey& key) const;

    // Member-function form: the identity is the object plus the member pointer,
    // so `add(type, this, &T::onTick)` twice registers once.
    template <class T, class E>
    void addEventListener(const std::string& type, T* obj, void (T::*fn)(E&)) {
        addEventListener(type, keyOf(obj, fn), [obj, fn](Event& e) { (obj->*fn)(static_cast<E&>(e)); });
    }
    template <class T, class E>
    void removeEventListener(const std::string& type, T* obj, void (T::*fn)(E&)) {
        removeEventListener(type, keyOf(obj, fn));
    }
    template <class T, class E>
    bool hasEventListener(const std::string& type, T* obj, void (T::*fn)(E&)) const {
        return hasEventListener(type, keyOf(obj, fn));
    }

    // Sends the event to this object's listeners (a snapshot taken when the
    // dispatch begins). Returns true when it was not cancelled.
    virtual bool dispatchEvent(Event& event);

    template <class T, class E>
    static ListenerKey keyOf(T* obj, void (T::*fn)(E&)) {
        std::string tag(sizeof(fn), '\0');
        std::memcpy(tag.data(), &fn, sizeof(fn));
        return ListenerKey{obj, std::move(tag)};
    }

protected:
    // Calls this object's own listeners for the event, with currentTarget set.
    void notifyListeners(Event& event);
    // Called after a listener for `type` was added or removed, for objects
    // that others must find by what they listen to.
    virtual void listenersChanged(const std::string& type) {}

private:
    struct Entry {
        std::string type;
        ListenerKey key;
        Handler handler;
    };
    std::vector<Entry> listeners_;
};

}  // namespace platform
