#include "SampleGame.h"
#include "shell/MorunaNovel.h"
#include "story/MyImage.h"

// The line log and the settings boards of the sample game, used the way a
// player uses them, and the settings surviving a restart.
namespace {

// The log's page buttons and what the page on show should look like.
constexpr double kBack = 695, kPrev = 725, kNow = 755, kClose = 785, kPageButtonY = 587;

class LogAndSettings : public SampleGame {
protected:
    void expectPage(int page, const std::vector<std::string>& lines) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(log().now_pos, page);
        std::vector<std::string> shown;
        for (const auto& field : log().logTextF) shown.push_back(field->text());
        std::vector<std::string> want = lines;
        want.resize(3);
        EXPECT_EQ(shown, want);
        const int last = log().pageCount() - 1;
        EXPECT_EQ(log().logButtons.at("back")->visible, page < last);
        EXPECT_EQ(log().logButtons.at("prev")->visible, page > 0);
        EXPECT_EQ(log().logButtons.at("now")->visible, page != last);
        EXPECT_TRUE(log().logButtons.at("close")->visible);
    }

    // The screen point of a settings-board choice box ("textSpeed" row 0,
    // "sound" row 1), at the box's centre.
    static double choiceX(int value) { return 120 + 28 * value + 9; }
    static double choiceY(int row) { return kSettingBoardY + 16 + 36 * row + 9; }

    // The cursor picture stands on the box of the current value.
    void expectCursor(const platform::BitmapData& frame, int row, int value, const std::string& set = "0") {
        expectPicture(frame, "data/img/" + set + "/settingBoardChoice.png", 120 + 28 * value,
                      kSettingBoardY + 16 + 36 * row);
    }

    // A frame with the pointer moved off the boards (a box under the
    // pointer lights up over the cursor).
    platform::BitmapData frameWithPointerAway() {
        harness->move(700, 100);
        return harness->renderFrame();
    }

    double musicVolume() const {
        auto channel = game->mySound->_soundChannel;
        return channel && channel->playing() ? channel->soundTransform().volume : -1;
    }
};

TEST_F(LogAndSettings, TheLogPagesBackAndForthAndCloses) {
    ASSERT_NO_FATAL_FAILURE(enterStory());
    ASSERT_NO_FATAL_FAILURE(readUntilLogged(7));
    const auto lines = logLines();
    const std::string shown = shownText();
    EXPECT_EQ(shown, lines.back());

    click(kLogButtonX, kLogButtonY);
    ASSERT_TRUE(log().visible);
    EXPECT_TRUE(game->myStageFront->visible);
    EXPECT_EQ(log().pageCount(), 3);
    expectPage(2, {lines[6]});
    // The log's background covers the stage: below its three line boxes and
    // left of its page buttons.
    expectPicture(harness->renderFrame(), "data/img/0/logBack.png", 0, 0, {0, 345, 670, 230});

    click(kPrev, kPageButtonY);
    expectPage(1, {lines[3], lines[4], lines[5]});
    click(kPrev, kPageButtonY);
    expectPage(0, {lines[0], lines[1], lines[2]});
    click(kBack, kPageButtonY);
    expectPage(1, {lines[3], lines[4], lines[5]});
    click(kNow, kPageButtonY);
    expectPage(2, {lines[6]});

    // The open log keeps the story from moving on.
    stageClick();
    click(400, 400);
    EXPECT_EQ(logLines().size(), 7u);
    EXPECT_TRUE(log().visible);

    click(kClose, kPageButtonY);
    EXPECT_FALSE(log().visible);
    EXPECT_FALSE(game->myStageFront->visible);
    EXPECT_EQ(shownText(), shown);
    stageClick();
    EXPECT_EQ(logLines().size(), 8u) << "after closing, the stage reads on";

    // Reopened, the log shows the newest page again.
    click(kLogButtonX, kLogButtonY);
    expectPage(2, {lines[6], logLines()[7]});
    click(kLogButtonX, kLogButtonY);
    EXPECT_FALSE(log().visible);
}

// Opening the log or the settings board halts a line being revealed; closing
// it lets the reveal go on.
TEST_F(LogAndSettings, AnOpenBoardPausesTheReveal) {
    ASSERT_NO_FATAL_FAILURE(enterStory());
    struct Case {
        const char* name;
        double openX, openY;    // the button that opens it
        double closeX, closeY;  // where a click closes it again
    };
    const Case cases[] = {
        {"log button", kLogButtonX, kLogButtonY, kLogButtonX, kLogButtonY},
        {"settings board", kSettingButtonX, kSettingButtonY, 600, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = logLines().size();
        // Read on to the next text line and open the board while it is revealed.
        for (int i = 0; i < 10 && logLines().size() == before; ++i) harness->click(kStageX, kStageY);
        ASSERT_TRUE(story().textAnimeNow_F);
        harness->click(c.openX, c.openY);
        const std::string partial = shownText();
        advance(3000);
        EXPECT_EQ(shownText(), partial) << "the reveal goes on while the board is open";
        EXPECT_TRUE(story().textAnimeNow_F);

        harness->click(c.closeX, c.closeY);
        EXPECT_FALSE(game->myStageFront->visible);
        advance(3000);
        EXPECT_FALSE(story().textAnimeNow_F);
        EXPECT_EQ(shownText(), logLines().back());
    }
}

TEST_F(LogAndSettings, ChoicesAreSavedAtOnceAndComeBackAfterARestart) {
    ASSERT_FALSE(std::filesystem::exists(kSettingsFile));
    stageClick();
    stageClick();
    ASSERT_EQ(scene(), STAGE_F::TITLE);

    click(kSettingButtonX, kSettingButtonY);
    ASSERT_TRUE(game->mySettingBoard->visible);
    EXPECT_TRUE(game->myStageFront->visible);
    auto frame = frameWithPointerAway();
    expectCursor(frame, 0, 3);
    expectCursor(frame, 1, 4);

    // Choosing the current text speed again writes the defaults.
    click(choiceX(3), choiceY(0));
    EXPECT_EQ(settingsFile(), R"({"textSpeed":3,"sound":4,"e":0})");

    click(choiceX(0), choiceY(0));
    EXPECT_EQ(settingsFile(), R"({"textSpeed":0,"sound":4,"e":0})");
    click(choiceX(2), choiceY(1));
    EXPECT_EQ(settingsFile(), R"({"textSpeed":0,"sound":2,"e":0})");
    EXPECT_TRUE(game->mySettingBoard->visible) << "a choice keeps the board open";
    frame = frameWithPointerAway();
    expectCursor(frame, 0, 0);
    expectCursor(frame, 1, 2);
    EXPECT_DOUBLE_EQ(game->mySound->_volume, 0.5);
    EXPECT_DOUBLE_EQ(game->mySe->_volume, 0.5);

    // A click on the overlay closes the board.
    click(600, 150);
    EXPECT_FALSE(game->mySettingBoard->visible);
    EXPECT_FALSE(game->myStageFront->visible);
    EXPECT_EQ(scene(), STAGE_F::TITLE);

    // The second picture set, chosen on the title's board, restarts the opening with its pictures.
    click(kImageBoardX + 166 + 15, kImageBoardY + 13 + 15);
    EXPECT_EQ(scene(), STAGE_F::OPENING);
    EXPECT_EQ(game->getImageDir(), "data/img/1/");
    EXPECT_EQ(settingsFile(), R"({"textSpeed":0,"sound":2,"e":1})");
    expectPicture(harness->renderFrame(), "data/img/1/stageButton.png", 780, 580);

    // In the story every line now stands whole at once, over set 1's pictures, and the music plays softer.
    stageClick();
    stageClick();
    ASSERT_EQ(scene(), STAGE_F::EVENT);
    EXPECT_FALSE(story().textAnimeNow_F);
    EXPECT_EQ(shownText(), logLines().back());
    expectPicture(harness->renderFrame(), "data/img/1/hall.pdat", 0, 0, {0, 0, 800, 18});
    EXPECT_DOUBLE_EQ(musicVolume(), 0.5);

    // A fresh start in the same folder brings every choice back.
    ASSERT_NO_FATAL_FAILURE(boot());
    EXPECT_EQ(game->getSetting("textSpeed"), 0);
    EXPECT_EQ(game->getSetting("sound"), 2);
    EXPECT_EQ(game->getSetting("e"), 1);
    EXPECT_EQ(settingsFile(), R"({"textSpeed":0,"sound":2,"e":1})") << "loading writes nothing";
    expectPicture(harness->renderFrame(), "data/img/1/stageButton.png", 780, 580);
    stageClick();
    stageClick();
    frame = frameWithPointerAway();
    expectPicture(frame, "data/img/1/settingImage.png", kImageBoardX, kImageBoardY, {0, 0, 110, 56});
    expectPicture(frame, "data/img/1/settingImageChoice.png", kImageBoardX + 166, kImageBoardY + 13);
    stageClick();
    ASSERT_EQ(scene(), STAGE_F::EVENT);
    EXPECT_FALSE(story().textAnimeNow_F);
    EXPECT_EQ(shownText(), logLines().back());
    EXPECT_DOUBLE_EQ(musicVolume(), 0.5);
    click(kSettingButtonX, kSettingButtonY);
    frame = frameWithPointerAway();
    expectCursor(frame, 0, 0, "1");
    expectCursor(frame, 1, 2, "1");
}

}  // namespace
