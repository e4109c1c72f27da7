#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app/Harness.h"
#include "platform/core/Runtime.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"

namespace {

using namespace platform;

// A square of one colour at a position, taking the mouse.
std::shared_ptr<Sprite> square(double x, double y, int size, std::uint32_t argb) {
    auto s = Sprite::create();
    s->addChild(Bitmap::create(std::make_shared<BitmapData>(size, size, true, argb)));
    s->setX(x);
    s->setY(y);
    return s;
}

// Records the clock at every "enterFrame".
struct FrameLog {
    std::shared_ptr<Sprite> listener = Sprite::create();
    std::vector<double> times;
    FrameLog() {
        listener->addEventListener(EventType::ENTER_FRAME, ListenerKey{this, "frame"},
                                   [this](Event&) { times.push_back(Runtime::current().now()); });
    }
};

TEST(Harness, AdvanceRunsOneUpdatePerFrameEndingExactlyAtTheTarget) {
    Harness h;
    FrameLog log;
    h.advance(1000);
    ASSERT_EQ(log.times.size(), 30u);
    EXPECT_NEAR(log.times[0], 1000.0 / 30, 1e-9);
    EXPECT_EQ(log.times.back(), 1000.0);
    EXPECT_EQ(h.now(), 1000.0);

    log.times.clear();
    h.advance(50);  // one full frame, then the remainder
    ASSERT_EQ(log.times.size(), 2u);
    EXPECT_NEAR(log.times[0], 1000 + 1000.0 / 30, 1e-9);
    EXPECT_EQ(log.times[1], 1050.0);
}

TEST(Harness, AdvanceZeroDeliversPostedWorkWithoutMovingTheClock) {
    Harness h;
    h.advance(100);
    bool ran = false;
    Runtime::current().post([&] { ran = true; });
    h.advance(0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(h.now(), 100.0);
}

TEST(Harness, EachHarnessStartsFromAFreshRuntime) {
    bool leaked = false;
    {
        Harness first;
        first.advance(500);
        Runtime::current().post([&] { leaked = true; });
    }
    Harness second;
    EXPECT_EQ(second.now(), 0.0);
    second.advance(0);
    EXPECT_FALSE(leaked);
    EXPECT_TRUE(second.stage().advancedByLoop());
}

TEST(Harness, WindowResizeThroughTheApplicationArrivesOnTheNextUpdate) {
    Harness h;
    std::vector<std::pair<int, int>> resizes;
    h.stage().addEventListener(EventType::RESIZE, ListenerKey{&resizes, "r"}, [&](Event&) {
        resizes.emplace_back(h.stage().stageWidth(), h.stage().stageHeight());
    });
    ASSERT_EQ(Application::of(h.runtime()), &h.application());

    Application::of(h.runtime())->window().resize(1024, 768);
    EXPECT_TRUE(resizes.empty()) << "the window system answers later, never inside the request";
    h.advance(0);
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0], std::make_pair(1024, 768));
    EXPECT_EQ(h.window().width(), 1024);

    // The same size again, and sizes a window cannot take, send nothing.
    h.window().resize(1024, 768);
    h.window().resize(0, 500);
    h.window().resize(500, -1);
    h.advance(0);
    EXPECT_EQ(resizes.size(), 1u);

    h.window().resize(1 << 30, 300);
    h.advance(0);
    ASSERT_EQ(resizes.size(), 2u);
    EXPECT_EQ(resizes[1], std::make_pair(Window::MAX_SIZE, 300));
}

TEST(Harness, PointerInputReachesTheObjectUnderIt) {
    Harness h;
    auto target = square(100, 100, 50, 0xFFFF0000);
    h.stage().addChild(target);
    std::vector<std::string> seen;
    for (const char* type : {EventType::MOUSE_DOWN, EventType::MOUSE_UP, EventType::CLICK, EventType::MOUSE_MOVE})
        target->addEventListener(type, ListenerKey{&seen, type}, [&](Event& e) {
            auto& m = static_cast<MouseEvent&>(e);
            seen.push_back(e.type + "@" + std::to_string(int(m.stageX)) + "," + std::to_string(int(m.stageY)));
        });

    h.move(120, 130);
    h.click(110, 110);
    h.press(110, 110);
    h.release(300, 300);  // released elsewhere: no click
    EXPECT_EQ(seen, (std::vector<std::string>{"mouseMove@120,130", "mouseDown@110,110", "mouseUp@110,110",
                                              "click@110,110", "mouseDown@110,110"}));
}

TEST(Harness, RenderFrameShowsTheBackgroundThenTheDisplayList) {
    Harness h(200, 100, 0x336699);
    h.stage().addChild(square(10, 20, 5, 0xFFFF0000));
    h.stage().addChild(square(12, 22, 5, 0xFF00FF00));  // above the red one

    BitmapData frame = h.renderFrame();
    ASSERT_EQ(frame.width(), 200);
    ASSERT_EQ(frame.height(), 100);
    EXPECT_EQ(frame.getPixel32(0, 0), 0xFF336699u);
    EXPECT_EQ(frame.getPixel32(10, 20), 0xFFFF0000u);
    EXPECT_EQ(frame.getPixel32(13, 23), 0xFF00FF00u);
    EXPECT_EQ(frame.getPixel32(17, 27), 0xFF336699u);

    h.window().resize(300, 50);
    h.advance(0);
    EXPECT_EQ(h.renderFrame().width(), 300);
    EXPECT_EQ(h.pixel(299, 49), 0xFF336699u);
}

}  // namespace

// The damage check compares the frame kept by damage with a full redraw,
// every frame or one in `every`, and the kept frame is brought up to date
// after every update either way. A change written outside the area it was
// declared in leaves a stale pixel in the kept frame, which the first
// compared frame after it finds.
TEST(Harness, DamageCheckComparesOneFrameInEveryAndFindsAStalePixelThere) {
    for (int every : {1, 3, 4}) {
        SCOPED_TRACE("every " + std::to_string(every));
        Harness h;
        h.setCheckDamage(true, every);
        auto picture = std::make_shared<BitmapData>(4, 4, true, 0xFF0000FF);
        h.stage().addChild(Bitmap::create(picture));
        h.advance(0);  // frame 1
        picture->pixelsChangedIn({0, 0, 1, 1})[1 * 4 + 1] = 0xFFFF0000;
        int foundAt = 0;
        for (int frame = 2; frame <= 10 && !foundAt; ++frame) {
            try {
                h.advance(0);
            } catch (const std::logic_error& e) {
                foundAt = frame;
                EXPECT_NE(std::string(e.what()).find("at (1, 1)"), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(foundAt, every == 1 ? 2 : every);
    }
}
