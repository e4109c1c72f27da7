#include <cstdlib>

#include "FramePng.h"
#include "SampleGame.h"

// The story screen as the window shows it: the line of text stands drawn in
// the stage font inside the text box. With NINE_STORY_PNG set to a file
// name, the frame is also written there (the README's screenshot comes from
// `NINE_STORY_PNG=$PWD/docs/story.png build/tests/e2e_tests --gtest_filter=StoryFrame.*`).
namespace {

class StoryFrame : public SampleGame {};

TEST_F(StoryFrame, TheLineIsDrawnInTheTextBox) {
    ASSERT_NO_FATAL_FAILURE(enterStory());
    // The first window, its question asked: the picture, the text and the answers.
    for (int i = 0; i < 100 && !(story().nowEventID == "spring" && asking()); ++i) {
        if (asking()) {
            answer(-1);
        } else {
            stageClick();
        }
    }
    ASSERT_TRUE(asking());
    harness->move(700, 100);
    const auto frame = harness->renderFrame();

    // Dark pixels of the glyphs inside the text field (its box starts 5
    // units in from the layout's text position, 55 + 5 by 450 + 5).
    int ink = 0;
    for (int y = 455; y < 455 + 130; ++y)
        for (int x = 60; x < 60 + 680; ++x) {
            const std::uint32_t p = frame.getPixel32(x, y);
            if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++ink;
        }
    EXPECT_GT(ink, 500) << "no text to be seen in the text box";
    EXPECT_FALSE(shownText().empty());

    if (const char* path = std::getenv("NINE_STORY_PNG"); path && *path) {
        EXPECT_TRUE(saveFramePng(frame, path)) << "cannot write " << path;
    }
}

}  // namespace
