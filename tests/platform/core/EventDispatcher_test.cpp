/*
 * Tests for EventDispatcher's listener bookkeeping. A listener is known by its owner and handler,
 * or by a hand-made ListenerKey, and adding one that is already there keeps the first entry.
 * Removal matches by that same identity and does nothing for an unknown key. Dispatch runs over
 * the listeners as they stood when it began. Each test builds its dispatcher inside the fixture,
 * whose handlers write into the shared log; send wraps a type in an Event and dispatches it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/EventDispatcher.h"
#include "platform/core/Runtime.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

// Writes "name:type" from onEvent and "name/other:type" from onOther, so two handlers of one
// owner, or one handler of two owners, leave distinct entries in the log.
struct Listener {
    std::vector<std::string>* log;
    std::string name;
    void onEvent(Event& e) { log->push_back(name + ":" + e.type); }
    void onOther(Event& e) { log->push_back(name + "/other:" + e.type); }
};

class EventDispatcherTest : public ::testing::Test {
protected:
    // Declared first among the fixture's members, so it exists before and after every dispatcher
    // made in a test body.
    testsupport::RuntimeInPlace rt_;
    // The default type "ping" is the one every test registers for.
    void send(EventDispatcher& d, const char* type = "ping") {
        Event e(type);
        d.dispatchEvent(e);
    }
    std::vector<std::string> log;
};

TEST_F(EventDispatcherTest, SameListenerTwiceRegistersOnce) {
    EventDispatcher d;
    Listener a{&log, "a"}, b{&log, "b"};
    d.addEventListener("ping", &a, &Listener::onEvent);
    d.addEventListener("ping", &a, &Listener::onEvent);
    d.addEventListener("ping", &a, &Listener::onOther);  // another handler of the same owner
    d.addEventListener("ping", &b, &Listener::onEvent);  // the same handler of another owner
    d.addEventListener("pong", &a, &Listener::onEvent);  // another event
    send(d);
    // The repeated registration adds nothing, the rest run in the order they were added, and the
    // "pong" listener stays silent.
    EXPECT_EQ(log, (std::vector<std::string>{"a:ping", "a/other:ping", "b:ping"}));
}

TEST_F(EventDispatcherTest, RemovingIsByIdentityAndUnknownRemovalDoesNothing) {
    EventDispatcher d;
    Listener a{&log, "a"}, b{&log, "b"};
    d.removeEventListener("ping", &a, &Listener::onEvent);  // never added
    d.addEventListener("ping", &a, &Listener::onEvent);
    d.addEventListener("ping", &b, &Listener::onEvent);
    d.removeEventListener("pong", &a, &Listener::onEvent);  // other event: untouched
    d.removeEventListener("ping", &b, &Listener::onEvent);
    EXPECT_TRUE(d.hasEventListener("ping", &a, &Listener::onEvent));
    EXPECT_FALSE(d.hasEventListener("ping", &b, &Listener::onEvent));
    send(d);
    EXPECT_EQ(log, std::vector<std::string>{"a:ping"});

    // Keys made by hand follow the same identity rule.
    d.addEventListener("ping", ListenerKey{&b, "tag"}, [&](Event&) { log.push_back("keyed"); });
    // Same key as the lambda just added, so this one is dropped and "keyed again" never appears
    // even though its body differs.
    d.addEventListener("ping", ListenerKey{&b, "tag"}, [&](Event&) { log.push_back("keyed again"); });
    log.clear();
    send(d);
    // "a" was added before the keyed lambda, so it runs first.
    EXPECT_EQ(log, (std::vector<std::string>{"a:ping", "keyed"}));
}

TEST_F(EventDispatcherTest, DispatchWorksOnASnapshotOfTheListeners) {
    EventDispatcher d;
    // First listener removes the second and adds a third while the event runs.
    d.addEventListener("ping", ListenerKey{this, "first"}, [&](Event&) {
        log.push_back("first");
        d.removeEventListener("ping", ListenerKey{this, "second"});
        d.addEventListener("ping", ListenerKey{this, "third"}, [&](Event&) { log.push_back("third"); });
    });
    d.addEventListener("ping", ListenerKey{this, "second"}, [&](Event&) { log.push_back("second"); });
    send(d);
    // "second" still runs although removed during this dispatch, and "third", added during it,
    // waits for the next send.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    log.clear();
    send(d);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
}

TEST_F(EventDispatcherTest, ListenerRemovingItselfRunsToTheEnd) {
    EventDispatcher d;
    int calls = 0;
    d.addEventListener("ping", ListenerKey{this, "once"}, [&](Event&) {
        // Removal happens before the increment, yet the increment still lands on the captured
        // counter.
        d.removeEventListener("ping", ListenerKey{this, "once"});
        ++calls;  // the handler's own state survives its removal
    });
    send(d);
    // This send finds no listener, so calls stays at 1.
    send(d);
    EXPECT_EQ(calls, 1);
}

}  // namespace
