/*
 * These tests check how a stage sends mouse presses, releases and clicks to display objects, and
 * which object it picks under a point. The fixture builds named sprites and buttons on a 100 by
 * 100 stage, and each one logs into a shared list the mouse events aimed at itself. Each test
 * drives the stage with mouseMove, mouseDown and mouseUp, or asks mouseTarget directly. It then
 * compares the log, the returned target or a button's state. The log lives for one test unless a
 * test clears it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/RuntimeInPlace.h"

using namespace platform;

namespace {

// A bitmap of w by h pixels placed at (x, y) in its parent. It is the only thing that gives
// sprites and button states an area under the pointer.
std::shared_ptr<Bitmap> box(double x, double y, int w, int h) {
    auto b = Bitmap::create(std::make_shared<BitmapData>(w, h));
    b->setX(x);
    b->setY(y);
    return b;
}

// A 100 by 100 stage; every object made by the fixture logs the mouse events
// that reach it as "<name>:<type>" (its own, not bubbled ones).
class MouseRoutingTest : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;

    template <class T>
    std::shared_ptr<T> watch(std::shared_ptr<T> obj, const std::string& name) {
        obj->name = name;
        for (const char* type : {EventType::MOUSE_DOWN, EventType::MOUSE_UP, EventType::CLICK}) {
            // Comparing the target with the object's own pointer drops events that bubbled up from
            // its children, so a parent never logs its child's click.
            obj->addEventListener(type, ListenerKey{this, name}, [this, name, raw = obj.get()](Event& e) {
                if (e.target == raw) log.push_back(name + ":" + e.type);
            });
        }
        return obj;
    }
    std::shared_ptr<Sprite> sprite(const std::string& name, double x, double y, int w, int h) {
        auto s = watch(Sprite::create(), name);
        s->addChild(box(x, y, w, h));
        return s;
    }
    std::shared_ptr<SimpleButton> button(const std::string& name, double x, double y, int w, int h) {
        // All four state pictures sit at the button's origin, so moving the button with setX and
        // setY moves its hit area with it.
        auto b = watch(SimpleButton::create(box(0, 0, w, h), box(0, 0, w, h), box(0, 0, w, h), box(0, 0, w, h)),
                       name);
        b->setX(x);
        b->setY(y);
        return b;
    }
    // When the press and release land on the same object, that object logs mouseDown, mouseUp and
    // click, in that order.
    void clickAt(double x, double y) {
        stage->mouseDown(x, y);
        stage->mouseUp(x, y);
    }

    std::shared_ptr<Stage> stage = Stage::create(100, 100);
    std::vector<std::string> log;
};

TEST_F(MouseRoutingTest, TopMostObjectUnderThePointerTakesIt) {
    stage->addChild(sprite("low", 0, 0, 50, 50));
    stage->addChild(sprite("high", 25, 25, 50, 50));
    // (30, 30) lies in both boxes, and "high" was added last, so it lies on top. (10, 10) lies
    // only in "low".
    clickAt(30, 30);
    clickAt(10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"high:mouseDown", "high:mouseUp", "high:click", "low:mouseDown",
                                             "low:mouseUp", "low:click"}));
}

TEST_F(MouseRoutingTest, SpritePictureBlocksAButtonButABarePictureLetsThePointerThrough) {
    stage->addChild(button("button", 0, 0, 50, 50));
    // A sprite's picture over the button: the pointer goes to that sprite.
    auto cover = sprite("cover", 0, 0, 20, 20);
    stage->addChild(cover);
    // A bare picture on the stage (a decoration): the button below still
    // gets the pointer; where nothing lies below, the stage does.
    stage->addChild(box(30, 30, 40, 40));
    EXPECT_EQ(stage->mouseTarget(10, 10), cover.get());
    EXPECT_EQ(stage->mouseTarget(40, 40)->name, "button");
    EXPECT_EQ(stage->mouseTarget(60, 60), stage.get());
    EXPECT_EQ(stage->mouseTarget(25, 5)->name, "button");
    clickAt(10, 10);
    clickAt(40, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"cover:mouseDown", "cover:mouseUp", "cover:click", "button:mouseDown",
                                             "button:mouseUp", "button:click"}));
}

TEST_F(MouseRoutingTest, ReleaseOnAnotherObjectGoesThereWithoutClick) {
    stage->addChild(button("a", 0, 0, 40, 40));
    stage->addChild(button("b", 50, 50, 40, 40));
    stage->mouseDown(10, 10);
    // The release goes to the object under it, so "b" logs mouseUp. Neither object logs a click,
    // because the press and release fell on different objects.
    stage->mouseUp(60, 60);
    EXPECT_EQ(log, (std::vector<std::string>{"a:mouseDown", "b:mouseUp"}));
}

TEST_F(MouseRoutingTest, ClickTargetsTheButtonAndBubblesToItsParent) {
    auto holder = watch(Sprite::create(), "holder");
    auto b = button("b", 10, 10, 20, 20);
    holder->addChild(b);
    stage->addChild(holder);
    const EventDispatcher* bubbledTarget = nullptr;
    holder->addEventListener(EventType::CLICK, ListenerKey{this, "bubble"},
                             [&](Event& e) { bubbledTarget = e.target; });
    clickAt(15, 15);
    EXPECT_EQ(log, (std::vector<std::string>{"b:mouseDown", "b:mouseUp", "b:click"}));
    // The click's target is the button itself, not one of its state bitmaps.
    EXPECT_EQ(bubbledTarget, b.get());  // never a state picture
}

TEST_F(MouseRoutingTest, HiddenObjectsReceiveNothing) {
    auto under = sprite("under", 0, 0, 50, 50);
    auto over = sprite("over", 0, 0, 50, 50);
    auto b = button("button", 60, 60, 20, 20);
    stage->addChild(under);
    stage->addChild(over);
    stage->addChild(b);
    // At (10, 10) the click falls through the hidden "over" to "under". At (65, 65) it reaches the
    // stage, which logs nothing.
    over->visible = false;
    b->visible = false;
    clickAt(10, 10);
    clickAt(65, 65);
    EXPECT_EQ(log, (std::vector<std::string>{"under:mouseDown", "under:mouseUp", "under:click"}));
    // A hidden ancestor hides its children too.
    under->visible = false;
    over->visible = true;
    auto inner = sprite("inner", 0, 0, 10, 10);
    under->addChild(inner);
    log.clear();
    // (5, 5) lies on "inner", but its hidden parent "under" hides it, so the visible "over" takes
    // the click.
    clickAt(5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"over:mouseDown", "over:mouseUp", "over:click"}));
}

TEST_F(MouseRoutingTest, ButtonTakesThePointerByItsHitTestState) {
    // Shows 10 by 10, but its hit area is 40 by 40 placed at (20, 20) within it.
    auto hit = box(20, 20, 40, 40);
    auto b = watch(SimpleButton::create(box(0, 0, 10, 10), box(0, 0, 10, 10), box(0, 0, 10, 10), hit),
                   "b");
    stage->addChild(b);
    EXPECT_EQ(stage->mouseTarget(5, 5), stage.get());  // on the picture, off the hit area
    EXPECT_EQ(stage->mouseTarget(50, 50), b.get());
    b->setScaleX(0);  // flattened: covers nothing
    EXPECT_EQ(stage->mouseTarget(50, 50), stage.get());
    b->setScaleX(1);
    b->hitTestState = nullptr;
    EXPECT_EQ(stage->mouseTarget(50, 50), stage.get());
}

TEST_F(MouseRoutingTest, ButtonStateFollowsThePointer) {
    auto b = button("b", 0, 0, 20, 20);
    stage->addChild(b);
    stage->mouseMove(5, 5);
    EXPECT_EQ(b->state, SimpleButton::State::OVER);
    stage->mouseDown(5, 5);
    EXPECT_EQ(b->state, SimpleButton::State::DOWN);
    // Leaving the button while pressed shows UP. Coming back before the release shows DOWN again.
    stage->mouseMove(50, 50);
    EXPECT_EQ(b->state, SimpleButton::State::UP);
    stage->mouseMove(5, 5);
    EXPECT_EQ(b->state, SimpleButton::State::DOWN);  // back over while still pressed
    stage->mouseUp(5, 5);
    EXPECT_EQ(b->state, SimpleButton::State::OVER);
}

TEST_F(MouseRoutingTest, ObjectRemovedWhilePressedGetsNoClick) {
    auto a = sprite("a", 0, 0, 50, 50);
    stage->addChild(a);
    stage->mouseDown(10, 10);
    // The object is taken off the stage between the press and the release, so it logs neither
    // mouseUp nor click.
    stage->removeChild(a.get());
    stage->mouseUp(10, 10);
    EXPECT_EQ(log, std::vector<std::string>{"a:mouseDown"});
}

}  // namespace
