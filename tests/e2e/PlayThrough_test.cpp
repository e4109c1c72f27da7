#include <algorithm>

#include "SampleGame.h"
#include "platform/anim/AnimateLibrary.h"
#include "platform/anim/ShapeDrawing.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/render/RenderTarget.h"
#include "story/MyAnimation.h"
#include "story/MyImage.h"
#include "support/Sanitizers.h"

// Whole play-throughs of the sample game: from the loaded stage through the
// opening and the title into the story, to the good ending with chosen
// answers and to the bad ending with time-outs, and back to the opening.
// Each runs in a window of the design's size, in one that fits the stage at
// a fractional scale and in one twice the size, every frame drawn by damage
// and checked against a full redraw; the pictures are looked at where the
// window shows them pixel for pixel, at the design's size.
namespace {

const std::string kFirstLine = "古い洋館の広間。壁いっぱいに、九つの窓が並んでいる。\nAn old hall. Nine windows cover the whole wall.";

class PlayThrough : public SampleGame {
protected:
    // Whether the window shows the design pixel for pixel.
    bool atDesignSize() const {
        return harness->stage().stageWidth() == 800 && harness->stage().stageHeight() == 600;
    }

    // Through the opening and the title into the story, checking what
    // each scene shows on the way.
    void enterStoryAndLook() {
        // The stage button's picture sits 20 units in from the bottom-right corner.
        if (atDesignSize()) expectPicture(harness->renderFrame(), "data/img/0/stageButton.png", 780, 580);

        stageClick();
        ASSERT_EQ(scene(), STAGE_F::OPENING);
        EXPECT_FALSE(game->mySettingButton->visible);
        stageClick();
        ASSERT_EQ(scene(), STAGE_F::TITLE);
        EXPECT_TRUE(game->mySettingButton->visible);
        EXPECT_TRUE(game->mySettingImageBoard->visible);
        // The picture-set board, left of its choice boxes.
        if (atDesignSize())
            expectPicture(harness->renderFrame(), "data/img/0/settingImage.png", kImageBoardX, kImageBoardY,
                          {0, 0, 110, 56});

        stageClick();
        ASSERT_EQ(scene(), STAGE_F::EVENT);
        EXPECT_FALSE(game->mySettingImageBoard->visible);
        EXPECT_TRUE(game->myEventLogButton->visible);
        EXPECT_EQ(story().nowEventID, "intro");
        if (story().textAnimeNow_F) stageClick();
        EXPECT_EQ(shownText(), kFirstLine);
    }

    // The story screen of an event: its back picture over the whole stage
    // (through whatever tint the script's colour animations left on it) and
    // the text box at (40, 440).
    void expectStoryScreen(const std::string& back) {
        if (!atDesignSize()) return;
        auto frame = harness->renderFrame();
        // The top strip: above the character and clear of the time bar.
        expectPicture(frame, "data/img/0/" + back + ".pdat", 0, 0, {0, 0, 800, 18},
                      story().myBackImage->colorTransform().concat(
                          story().myBackImage->myImageBitmap->colorTransform()));
        // The text box's left and right edges, beside the text.
        expectPicture(frame, "data/img/0/stage_kazari.png", 40, 440, {0, 0, 18, 140});
        expectPicture(frame, "data/img/0/stage_kazari.png", 40, 440, {702, 0, 18, 140});
    }

    // The good ending's movie played to near its end; as a window of the
    // design's size shows it, the title glows beyond its strokes, and the
    // glints are seen only through the halo that masks them.
    void expectGoodEndMovie() {
        std::shared_ptr<platform::MovieClip> movie = game->myAnimation->myMovie;
        ASSERT_TRUE(movie);
        auto onItsLastFrames = [&] { return movie->currentFrame() >= 90 && movie->currentFrame() < 98; };
        for (int i = 0; i < 600 && !onItsLastFrames(); ++i) advance(1000.0 / 30);
        ASSERT_TRUE(onItsLastFrames()) << "frame " << movie->currentFrame();
        if (!atDesignSize()) return;
        auto named = [&](const std::string& name) {
            for (const auto& c : movie->children())
                if (c->name == name) return c.get();
            return static_cast<platform::DisplayObject*>(nullptr);
        };
        // The pixels one object covers by itself (its alpha), and the frame without it.
        auto alone = [](const platform::DisplayObject& o) {
            platform::RenderTarget t(800, 600);
            platform::renderDisplayRoot(o, t, o.concatenatedMatrix(), platform::ColorTransform{});
            std::vector<int> a(800 * 600);
            for (int i = 0; i < 800 * 600; ++i) a[i] = int(t.getPixel32(i % 800, i / 800) >> 24);
            return a;
        };
        auto without = [&](platform::DisplayObject& o) {
            o.visible = false;
            auto f = harness->renderFrame();
            o.visible = true;
            return f;
        };
        const auto frame = harness->renderFrame();
        auto differs = [&](const platform::BitmapData& other, int i) {
            return frame.getPixel32(i % 800, i / 800) != other.getPixel32(i % 800, i / 800);
        };

        platform::DisplayObject* title = named("title");
        ASSERT_TRUE(title);
        const std::vector<int> strokes = alone(*title);
        const auto noTitle = without(*title);
        // Pixels 3 to 6 away from every stroke: only the glow reaches them.
        auto near = [&](int i, int r) {
            const int x = i % 800, y = i / 800;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (x + dx >= 0 && x + dx < 800 && y + dy >= 0 && y + dy < 600 && strokes[(y + dy) * 800 + x + dx] > 0)
                        return true;
            return false;
        };
        int ring = 0, glowing = 0;
        for (int i = 0; i < 800 * 600; ++i) {
            if (i % 800 < 250 || i % 800 >= 550 || i / 800 < 70 || i / 800 >= 170 || near(i, 2) || !near(i, 6)) continue;
            ++ring;
            glowing += differs(noTitle, i);
        }
        EXPECT_GT(ring, 1000);
        EXPECT_GT(glowing, ring * 9 / 10) << "no glow around the title";

        platform::DisplayObject* halo = named("halo");
        ASSERT_TRUE(halo);
        EXPECT_FALSE(halo->visible);
        const std::vector<int> through = alone(*halo);
        int outside = 0, shownOutside = 0, inside = 0, shownInside = 0;
        for (int g = 0; g < 5; ++g) {
            platform::DisplayObject* glint = named("glint" + std::to_string(g));
            ASSERT_TRUE(glint) << g;
            const std::vector<int> cover = alone(*glint);
            const auto noGlint = without(*glint);
            for (int i = 0; i < 800 * 600; ++i) {
                if (cover[i] < 128) continue;
                if (through[i] == 0) {
                    ++outside;
                    shownOutside += differs(noGlint, i);
                } else if (through[i] == 255) {
                    ++inside;
                    shownInside += differs(noGlint, i);
                }
            }
        }
        EXPECT_GT(outside, 10) << "no glint has left the halo";
        EXPECT_EQ(shownOutside, 0) << "a glint shows outside the halo";
        EXPECT_GT(inside, 10);
        EXPECT_GT(shownInside, inside / 2) << "the glints inside the halo do not show";
    }

    // After the ending: wait for its sequence to finish, then one click
    // goes back to the opening.
    void finishEnding() {
        ASSERT_EQ(scene(), STAGE_F::ENDING);
        EXPECT_FALSE(story().visible);
        EXPECT_FALSE(game->myStageButton->visible);
        stageClick();
        EXPECT_EQ(scene(), STAGE_F::ENDING) << "the ending ignores stage clicks";
        ASSERT_NO_FATAL_FAILURE(waitFor(STAGE_F::END, 120'000));
        EXPECT_TRUE(game->myStageButton->visible);
        stageClick();
        EXPECT_EQ(scene(), STAGE_F::OPENING);
        EXPECT_FALSE(story().visible);
    }
};

struct WindowSize {
    int width, height;
    friend std::ostream& operator<<(std::ostream& out, const WindowSize& w) {
        return out << w.width << " by " << w.height;
    }
};

// The window resized once the stage has loaded, as a player would.
class PlayThroughInWindow : public PlayThrough, public testing::WithParamInterface<WindowSize> {
protected:
    void SetUp() override {
        PlayThrough::SetUp();
        if (HasFatalFailure()) return;
        harness->window().resize(GetParam().width, GetParam().height);
        // Under the sanitizers a larger window has a frame in four drawn in
        // full to compare (every frame took minutes there); the plain build
        // compares every frame at every size.
        if (kAddressSanitizer && GetParam().width * GetParam().height > 800 * 600) harness->setCheckDamage(true, 4);
        advance(0);
        ASSERT_EQ(harness->stage().stageWidth(), GetParam().width);
        ASSERT_EQ(harness->stage().stageHeight(), GetParam().height);
    }
};

TEST_P(PlayThroughInWindow, ChosenAnswersReachTheGoodEnding) {
    ASSERT_NO_FATAL_FAILURE(enterStoryAndLook());
    expectStoryScreen("hall");
    EXPECT_EQ(story().love, 0);

    // Second tier, third tier, then three first-tier answers (the last by
    // letting the time run out, which the ninth window accepts).
    const auto played = playStory({{"spring", 1}, {"summer", 2}, {"autumn", 2}, {"winter", 3}, {"night", -1}},
                                  "goodend");
    EXPECT_EQ(played, (std::vector<Answered>{{"spring", 1, 8},
                                             {"summer", 2, 13},
                                             {"autumn", 2, 23},
                                             {"winter", 3, 33},
                                             {"night", -1, 43}}));
    ASSERT_EQ(story().nowEventID, "goodend") << "a score of 43 passes the judgement at 30";
    expectStoryScreen("dawn");

    playStory({});
    EXPECT_EQ(scene(), STAGE_F::ENDING);
    ASSERT_NO_FATAL_FAILURE(expectGoodEndMovie());

    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kFirstLine);
    EXPECT_EQ(answerLines(lines), (std::vector<std::string>{" ---「夏」♪♪", " ---「秋」♪", " ---「秋」♪♪♪",
                                                             " ---「冬」♪♪♪", " ---「無」♪♪♪"}));
    // The result of an answer follows it in the log.
    auto second = std::find(lines.begin(), lines.end(), " ---「夏」♪♪");
    ASSERT_NE(second, lines.end());
    ASSERT_NE(second + 1, lines.end());
    EXPECT_EQ(second[1], "「おしい。春の終わりは、もう夏の匂い。」\n\"Close. Late spring already smells of summer.\"");
    for (const auto& line : lines) EXPECT_NE(line.rfind(">", 0), 0u) << "a command was logged: " << line;
    EXPECT_EQ(lines.back(), "「ありがとう。また、季節をめぐりに来てね。」\n\"Thank you. Come walk the seasons again.\"");

    ASSERT_NO_FATAL_FAILURE(finishEnding());
    // The decorations over the story's pictures are drawn from a copy of
    // the pictures beneath, and the damage check above judged those frames.
    EXPECT_GT(harness->framesFromStill(), 100);
    // And so were the frames drawn in bands, side by side.
    EXPECT_GT(harness->framesInBands(), 300);
}

// A script saved by a Windows editor starts with a byte-order mark, which
// is no part of the first event's name: that event keeps its pictures.
TEST_F(PlayThrough, AScriptStartingWithAByteOrderMarkPlaysAsWithout) {
    TempWorkDir::write("data/all.dat", "\xEF\xBB\xBF" + GameFolder::read("data/all.dat"));
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(enterStoryAndLook());
    expectStoryScreen("hall");
    EXPECT_EQ(story().myImage->myImageBitmap->bitmapData->width(), picture("data/img/0/mado.pdat")->width());
    EXPECT_TRUE(story().myImage->visible);
}

TEST_P(PlayThroughInWindow, TimeOutsReachTheBadEnding) {
    ASSERT_NO_FATAL_FAILURE(enterStory());

    // Every question left to run out: four wrong answers, then the one
    // window whose answer is waiting.
    const auto played = playStory({{"spring", -1}, {"summer", -1}, {"autumn", -1}, {"winter", -1}, {"night", -1}},
                                  "badend");
    EXPECT_EQ(played, (std::vector<Answered>{{"spring", -1, -1},
                                             {"summer", -1, -2},
                                             {"autumn", -1, -3},
                                             {"winter", -1, -4},
                                             {"night", -1, 6}}));
    ASSERT_EQ(story().nowEventID, "badend") << "a score of 6 fails the judgement at 30";
    expectStoryScreen("rain");

    playStory({});
    EXPECT_EQ(scene(), STAGE_F::ENDING);
    EXPECT_EQ(answerLines(logLines()), (std::vector<std::string>{" ---「無」", " ---「無」", " ---「無」", " ---「無」",
                                                                  " ---「無」♪♪♪"}));
    ASSERT_NO_FATAL_FAILURE(finishEnding());

    // A second play-through starts again from the first event with a fresh score.
    stageClick();
    stageClick();
    ASSERT_EQ(scene(), STAGE_F::EVENT);
    EXPECT_EQ(story().nowEventID, "intro");
    EXPECT_EQ(story().love, 0);
    EXPECT_TRUE(answerLines(logLines()).empty());
}

// While the story's last line is read, the good ending's movie is readied:
// its still drawings are rasterised ahead, so that the click that starts
// the ending finds them made and its first frames rasterise none of them.
TEST_F(PlayThrough, TheGoodEndingIsReadiedWhileTheLineBeforeItIsRead) {
    ASSERT_NO_FATAL_FAILURE(enterStory());
    playStory({{"spring", 1}, {"summer", 2}, {"autumn", 2}, {"winter", 3}, {"night", -1}}, "goodend");
    ASSERT_EQ(story().nowEventID, "goodend");
    auto library = std::static_pointer_cast<platform::AnimateLibrary>(platform::Assets::current().getLibrary("goodend"));
    ASSERT_TRUE(library && library->symbolById(1));
    std::shared_ptr<platform::ShapeDrawing> sky = library->drawingOf(*library->symbolById(1));
    auto beforeEnd = [&] {
        const int next = story().lineI;
        return next >= 0 && next < static_cast<int>(story().allNowLine.size()) &&
               F_ETC::trim(story().allNowLine[next]) == ">end";
    };
    for (int i = 0; i < 10 && !beforeEnd(); ++i) stageClick();
    ASSERT_TRUE(beforeEnd()) << "the line before the ending is shown";
    sky->budget().waitAhead();
    EXPECT_GT(sky->budget().heldPixels(), 0u) << "pictures made ahead";
    EXPECT_EQ(sky->rasterisations(), 0);

    clickUntil(STAGE_F::ENDING);
    for (int i = 0; i < 10; ++i) advance(1000.0 / 30);
    EXPECT_EQ(sky->rasterisations(), 0) << "the sky was found made";
}

// 1037 by 777 fits the stage at 1.295, its left edge half a pixel in.
INSTANTIATE_TEST_SUITE_P(Windows, PlayThroughInWindow,
                         testing::Values(WindowSize{800, 600}, WindowSize{1037, 777}, WindowSize{1600, 1200}),
                         [](const testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
