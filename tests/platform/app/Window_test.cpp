/*
 * Checks Application and Window on a runtime that the test support sets up in place. Attributes
 * reach the window's stage, and unusable sizes and rates fall back or are capped. Each runtime
 * keeps its own live applications, and the latest one alive is current. The window and its sound
 * open through the factories held in the runtime's SystemBackends service; without a backend, exec
 * returns 0 at once. WindowAttributes takes fields from a JSON config by name, keeping only values
 * of the right type.
 */
#include <gtest/gtest.h>

#include "platform/app/Application.h"
#include "platform/core/Runtime.h"
#include "support/RuntimeInPlace.h"

namespace {

using namespace platform;

class WindowTest : public testing::Test {
protected:
    // Members are built in declaration order, so rt_ must stay above runtime, which binds to
    // rt_.runtime while the fixture is constructed.
    testsupport::RuntimeInPlace rt_;
    Runtime& runtime = rt_.runtime;
};

TEST_F(WindowTest, StageTakesTheAttributes) {
    Application app(runtime);
    WindowAttributes a;
    a.width = 1024;
    a.height = 768;
    a.frameRate = 30;
    a.fullscreen = true;
    a.context.background = 0x123456;
    Window& w = app.createWindow(a);
    EXPECT_EQ(w.stage().stageWidth(), 1024);
    EXPECT_EQ(w.stage().stageHeight(), 768);
    EXPECT_EQ(w.stage().color, 0x123456u);
    EXPECT_EQ(w.stage().frameRate, 30);
    EXPECT_TRUE(w.fullscreen());
    EXPECT_TRUE(w.stage().advancedByLoop());
    EXPECT_EQ(app.exec(), 0) << "a window without a system backend has no loop to run";
}

TEST_F(WindowTest, AbsentOrUnusableSizesAndRatesFallBack) {
    Application app(runtime);
    WindowAttributes a;
    a.width.reset();
    a.height = -5;
    a.frameRate = 0;
    a.context.background.reset();
    Window& w = app.createWindow(a);
    // Each bad value falls back on its own: an absent width gives 800, a height of -5 gives 600, a
    // frame rate of 0 gives 30, and an absent background gives color 0.
    EXPECT_EQ(w.width(), 800);
    EXPECT_EQ(w.height(), 600);
    EXPECT_EQ(w.stage().frameRate, 30);
    EXPECT_EQ(w.stage().color, 0u);

    Application huge(runtime);
    // 1 << 30 is 1073741824, so the width comes back capped at Window::MAX_SIZE.
    a.width = 1 << 30;
    a.height = 100;
    EXPECT_EQ(huge.createWindow(a).width(), Window::MAX_SIZE);
}

TEST_F(WindowTest, CurrentApplicationIsTheLatestAlive) {
    EXPECT_EQ(Application::of(runtime), nullptr);
    {
        Application outer(runtime);
        // An application with no window yet throws std::logic_error from window().
        EXPECT_THROW(outer.window(), std::logic_error);
        {
            Application inner(runtime);
            EXPECT_EQ(Application::of(runtime), &inner);
        }
        EXPECT_EQ(Application::of(runtime), &outer);
        Runtime other;
        EXPECT_EQ(Application::of(other), nullptr) << "each runtime knows its own applications";
    }
    EXPECT_EQ(Application::of(runtime), nullptr);
}

// A window backend that counts how many were made; its loop ends at once.
struct CountingBackend : WindowBackend {
    // Points at a counter the test owns; the constructor bumps it, so the count is the number of
    // backends built.
    int* made;
    explicit CountingBackend(int* made) : made(made) { ++*made; }
    void resize(int, int) override {}
    int exec() override { return 7; }
};

TEST_F(WindowTest, WindowAndSoundOpenWithTheBackendsTheRuntimeWasHanded) {
    int windows = 0, outputs = 0;
    // Both factories are set before the Application exists; the sound factory may return nullptr.
    runtime.service<SystemBackends>() = {
        [&](Window&) { return std::make_unique<CountingBackend>(&windows); },
        [&](Mixer&) -> std::unique_ptr<AudioOutput> {
            ++outputs;
            return nullptr;  // none to be had: the sound stays silent
        }};
    Application app(runtime);
    EXPECT_EQ(windows + outputs, 0) << "nothing opens before the window";
    app.createWindow(WindowAttributes{});
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(app.exec(), 7) << "the loop is the backend's";
}

TEST_F(WindowTest, ResizeRequestedByAWindowThatIsGoneDoesNothing) {
    {
        Application app(runtime);
        app.createWindow(WindowAttributes{}).resize(640, 480);
    }
    // Runtime::current() is the fixture's runtime; one update step runs what the resize left
    // pending after the window and its application were destroyed.
    Runtime::current().update(1);  // must not touch the destroyed window
    SUCCEED();
}

TEST(WindowAttributesConfig, CopiesKnownFieldsInOrderAndSkipsWrongTypes) {
    WindowAttributes a;
    a.title = "9mado";
    auto config = nlohmann::ordered_json::parse(
        R"({"width": 1024, "height": "tall", "title": null, "vsync": true, "background": null,
            "fullscreen": 1, "unknown": 5, "x": 10, "context": {"antialiasing": 4},
            "parameters": {"level": "3"}, "version": "4"})");
    // Lookup goes by name and type: "height" as text leaves the 600 in place, a null title clears
    // the one set above, 1 is no boolean for fullscreen, and "vsync" and "antialiasing" reach the
    // context from the top level or from inside "context".
    a.applyConfig(config);
    EXPECT_EQ(a.width, 1024);
    EXPECT_EQ(a.height, 600) << "a text is not an integer";
    EXPECT_FALSE(a.title.has_value());
    EXPECT_TRUE(a.context.vsync) << "a context field is found when the window has none of that name";
    EXPECT_FALSE(a.context.background.has_value());
    EXPECT_FALSE(a.fullscreen);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.context.antialiasing, 4);
    EXPECT_EQ(a.parameters["level"], "3");
    EXPECT_FALSE(a.context.version.has_value()) << "the context has no field of that name to take it";
}

}  // namespace
