#include "platform/core/EventDispatcher.h"

#include <algorithm>

namespace platform {

void EventDispatcher::addEventListener(const std::string& type, ListenerKey key, Handler handler) {
    if (hasEventListener(type, key)) return;
    listeners_.push_back(Entry{type, std::move(key), std::move(handler)});
    listenersChanged(type);
}

void EventDispatcher::removeEventListener(const std::string& type, const ListenerKey& key) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const Entry& e) { return e.type == type && e.key == key; });
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    listenersChanged(type);
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    return std::any_of(listeners_.begin(), listeners_.end(), [&](const Entry& e) { return e.type == type; });
}

bool EventDispatcher::hasEventListener(const std::string& type, const ListenerKey& key) const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const Entry& e) { return e.type == type && e.key == key; });
}

void EventDispatcher::notifyListeners(Event& event) {
    // Snapshot: listeners added during the dispatch wait for the next one;
    // a listener removed during the dispatch still hears this one, as the
    // snapshot was taken before the removal.
    std::vector<Handler> snapshot;
    for (const Entry& e : listeners_)
        if (e.type == event.type) snapshot.push_back(e.handler);
    event.currentTarget = this;
    for (Handler& h : snapshot) h(event);
}

bool EventDispatcher::dispatchEvent(Event& event) {
    if (!event.target) event.target = this;
    notifyListeners(event);
    return true;
}

}  // namespace platform
