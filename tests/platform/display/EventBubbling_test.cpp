/*
 * Checks event propagation through display objects. A bubbling event reaches the parent with the
 * child as its target and the parent as its current target. An event that does not bubble stays on
 * the child, and stopPropagation in the child's listener stops it there. A container being
 * destroyed hears nothing its child sends, and the child ends with no parent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/EventDispatcher.h"
#include "platform/core/Runtime.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

class EventDispatcherTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
    std::vector<std::string> log;
};

TEST_F(EventDispatcherTest, BubblingEventsReachTheParentsWithTheirTarget) {
    auto parent = Sprite::create();
    auto child = Sprite::create();
    parent->addChild(child);
    const EventDispatcher* seenTarget = nullptr;
    const EventDispatcher* seenCurrent = nullptr;
    parent->addEventListener("click", ListenerKey{this, "p"}, [&](Event& e) {
        seenTarget = e.target;
        seenCurrent = e.currentTarget;
    });
    // Built to bubble, so the parent's listener hears a click sent from the child.
    MouseEvent click("click", 0, 0, true);
    child->dispatchEvent(click);
    EXPECT_EQ(seenTarget, child.get());
    EXPECT_EQ(seenCurrent, parent.get());

    seenTarget = nullptr;
    Event plain("click");  // does not bubble
    child->dispatchEvent(plain);
    EXPECT_EQ(seenTarget, nullptr);

    // The child's own listener stops the event before it can reach the parent.
    child->addEventListener("click", ListenerKey{this, "c"}, [](Event& e) { e.stopPropagation(); });
    MouseEvent stopped("click", 0, 0, true);
    child->dispatchEvent(stopped);
    EXPECT_EQ(seenTarget, nullptr);
}

// A container whose child sends a bubbling event while the container is
// being destroyed.
class ClicksWhileDestroyed : public Sprite {
public:
    explicit ClicksWhileDestroyed(Key key) : Sprite(key) {}
    static std::shared_ptr<ClicksWhileDestroyed> create() { return std::make_shared<ClicksWhileDestroyed>(Key{}); }
    // Sends a bubbling click from its first child while the container itself is being destroyed.
    ~ClicksWhileDestroyed() override {
        MouseEvent click("click", 0, 0, true);
        getChildAt(0)->dispatchEvent(click);
    }
};

TEST_F(EventDispatcherTest, AContainerBeingDestroyedHearsNothingOfItsChildren) {
    auto dying = ClicksWhileDestroyed::create();
    auto child = Sprite::create();
    dying->addChild(child);
    dying->addEventListener("click", ListenerKey{this, "p"}, [&](Event&) { log.push_back("container"); });
    child->addEventListener("click", ListenerKey{this, "c"}, [&](Event&) { log.push_back("child"); });
    // Dropping the only owner runs the destructor above; only the child's listener may run, and
    // the child is left without a parent.
    dying.reset();
    EXPECT_EQ(log, std::vector<std::string>{"child"});
    EXPECT_EQ(child->parent(), nullptr);
}

}  // namespace
