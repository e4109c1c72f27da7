/*
 * Plays MyEvent stories through the StoryStage harness, which builds the screen from a script
 * string of events and keys and an optional layout from storyLayout(). Tests drive it with
 * enterStory, clickStage, clickAnswer or raw clicks, and move the clock through h.advance or
 * settle; setTimerDelay(0) lets clicks act without advancing it. The cases cover the order and
 * placement of the screen's children, defaults for missing layout keys, restarting with clear then
 * start, the answer panel's layout and labels, the time bar's drawing arithmetic, and paging the
 * line log. BarTest shares one stage whose bar gets a red picture over a blue background before
 * each test.
 */
#include <gtest/gtest.h>

#include "StoryStage.h"

namespace {

// ---------------------------------------------------------------- screen layout

TEST(StoryScreen, SixChildrenInOrderPlacedFromTheLayout) {
    auto layout = storyLayout();
    layout["kazari_x"] = 3;
    // The fractional value checks that the text box takes the layout's coordinates unrounded.
    layout["kazari_y"] = 190.5;
    StoryStage s("a=hi", layout);
    MyEvent& ev = s.ev();
    // Six children appear only when the question panel and bar are built; without them the count
    // drops to four.
    ASSERT_EQ(ev.numChildren(), 6);
    EXPECT_EQ(ev.getChildAt(0), ev.myBackImage.get());
    EXPECT_EQ(ev.getChildAt(1), ev.myTextBox.get());
    EXPECT_EQ(ev.getChildAt(2), ev.myImage.get());
    EXPECT_EQ(ev.getChildAt(3), ev.myBar.get());
    EXPECT_EQ(ev.getChildAt(4), ev.myTextF.get());
    EXPECT_EQ(ev.getChildAt(5), ev.myQuest.get());

    // Without its own corner the back slot shares the character's.
    EXPECT_EQ(ev.myBackImage->x(), 0);
    EXPECT_EQ(ev.myTextBox->x(), 3);
    EXPECT_EQ(ev.myTextBox->y(), 190.5);
    EXPECT_EQ(ev.myBar->y(), 185);
    EXPECT_EQ(ev.myTextF->x(), 15);
    EXPECT_EQ(ev.myTextF->y(), 205);
    EXPECT_EQ(ev.myTextF->width(), 380);
    EXPECT_EQ(ev.myTextF->defaultTextFormat().size, 20);
    EXPECT_EQ(ev.myQuest->x(), 250);
    EXPECT_EQ(ev.myQuest->y(), 10);
    // Before enterStory the text field already holds this text.
    EXPECT_EQ(ev.myTextF->text(), "へろー");
    // The next test removes the question and bar keys from the layout, and this flag turns false.
    EXPECT_TRUE(ev.eventQuestF);
}

TEST(StoryScreen, DefaultsForAbsentOptionalKeys) {
    auto layout = storyLayout();
    layout["back_image_x"] = 7;
    layout["back_image_y"] = 9;
    layout["image_x"] = 30;
    layout["image_y"] = 40;
    layout.erase("text_size");
    // Removing these keys switches off the panel even though the script lists answers.
    for (const char* key : {"qst_max", "qst_x", "qst_y", "bar_x", "bar_y"}) layout.erase(key);
    StoryStage s("a=hi&qst=x,y", layout);
    MyEvent& ev = s.ev();
    EXPECT_EQ(ev.myBackImage->x(), 7);
    EXPECT_EQ(ev.myBackImage->y(), 9);
    EXPECT_EQ(ev.myImage->x(), 30);
    // With text_size absent the field falls back to size 24.
    EXPECT_EQ(ev.myTextF->defaultTextFormat().size, 24);
    // No question panel: neither bar nor panel, and the answers are not read.
    ASSERT_EQ(ev.numChildren(), 4);
    EXPECT_EQ(ev.getChildAt(3), ev.myTextF.get());
    EXPECT_FALSE(ev.eventQuestF);
    EXPECT_TRUE(ev.qst_all.empty());

    // The lines run out and nothing follows: each click does nothing.
    ev.setTimerDelay(0);
    s.enterStory();
    s.clickStage();
    s.clickStage();
    // No question follows the last line, so the buttons stay shown; compare a story that opens
    // with a question.
    EXPECT_TRUE(s.buttonsShown());
    EXPECT_EQ(s.logLines(), std::vector<std::string>{"hi"});
}

TEST(StoryScreen, StartAgainAfterAnEndingResetsTheScoreAndTheFirstEvent) {
    // A blank line separates the lines, so one click moves from "Go." to the ">end" command.
    StoryStage s("a=Go.\n\n>end&qst=x");
    s.ev().setTimerDelay(0);
    s.enterStory();
    // The score is set before the ending to show that start resets it.
    s.ev().love = 42;
    s.clickStage();
    ASSERT_EQ(*s.game->stageF, STAGE_F::ENDING);
    EXPECT_TRUE(s.buttonsHidden());
    // Restarting is clear then start; start sets the score to 0 and goes back to the first event
    // "a" with id_I at 1.
    s.ev().clear();
    s.ev().start();
    EXPECT_EQ(s.ev().love, 0);
    EXPECT_EQ(s.ev().nowEventID, "a");
    EXPECT_EQ(s.ev().id_I, 1);
}

TEST(StoryScreen, TextFieldKeepsItsTextUntilTheNextTextLine) {
    // The opening ">kazari" is a command line, so entering shows no new text.
    StoryStage s("a=>kazari\n\nA line to reveal.\n\n>end");
    s.enterStory();
    EXPECT_EQ(s.text(), "へろー");  // the first line waits and shows nothing
    s.clickStage();
    // Four frame intervals after the click the field holds the first three characters.
    s.h.advance(s.h.frameInterval() * 4);
    const std::string part = s.text();
    ASSERT_EQ(part, "A l");
    s.ev().end();
    EXPECT_FALSE(s.ev().visible);
    EXPECT_FALSE(s.ev().myImage->visible);
    EXPECT_TRUE(s.buttonsHidden());
    // Letting pending time run leaves the text unchanged, so end stopped the reveal.
    s.settle();
    EXPECT_EQ(s.text(), part);  // the reveal stopped where it was
    s.ev().clear();
    s.ev().start();
    EXPECT_EQ(s.ev().lineI, 1);
    EXPECT_EQ(s.text(), part);  // until the new play-through's first text line
    s.clickStage();
    s.settle();
    EXPECT_EQ(s.text(), "A line to reveal.");
}

TEST(StoryScreen, NewPictureSetReplacesTheTextBoxAndTheBarOnlyWithBothBarPictures) {
    StoryStage s("a=hi");
    MyEvent& ev = s.ev();
    auto box = std::make_shared<platform::BitmapData>(300, 80);
    auto bar = std::make_shared<platform::BitmapData>(200, 4);
    auto back = std::make_shared<platform::BitmapData>(200, 4);
    const auto before = ev.myBar->myBar_moto;
    // The two-argument form replaces the text box picture but leaves the bar; only the
    // four-argument form with a back picture replaces the bar.
    ev.new_loadSetKazari(box, bar);
    EXPECT_EQ(ev.myTextBox->bitmapData, box);
    EXPECT_EQ(ev.myBar->myBar_moto, before);
    ev.new_loadSetKazari(box, bar, back, "");
    EXPECT_EQ(ev.myBar->myBar_moto, bar);
}

TEST(StoryScreen, StoryThatOpensWithAQuestionKeepsTheButtonsHidden) {
    // The opening command line is followed straight away by the question, so the panel shows at
    // once and the buttons never appear.
    StoryStage s("a=>bgm:m&qst=x");
    s.enterStory();
    EXPECT_TRUE(s.ev().myQuest->visible);
    EXPECT_TRUE(s.buttonsHidden());
}

// ---------------------------------------------------------------- answer panel

TEST(StoryScreen, PanelStandsInAColumnOrARowByTheButtonsBounds) {
    // An absent qst_type and "tate" stack the buttons in a column; "yoko" and an empty value set
    // them in a row.
    for (const auto& [type, column] : {std::pair<nlohmann::ordered_json, bool>{nullptr, true},
                                       {"tate", true}, {"yoko", false}, {"", false}}) {
        auto layout = storyLayout();
        if (!type.is_null()) layout["qst_type"] = type;
        StoryStage s("a=hi&qst=x,y,z", layout);
        const auto& buttons = s.ev().myQuest->QstImage;
        ASSERT_EQ(buttons.size(), 3u);
        // Placeholder pictures of 100 by 100, four units apart.
        for (int i = 0; i < 3; ++i) {
            // Each step is 100 plus the 4-unit gap, so the third button sits at 208.
            EXPECT_EQ(buttons[i]->x(), column ? 0 : 104 * i) << type;
            EXPECT_EQ(buttons[i]->y(), column ? 104 * i : 0) << type;
        }
    }
}

TEST(StoryScreen, PanelLabelsOnlyTheButtonsItHasAndIgnoresExtraAnswers) {
    // Four answers meet three buttons; the fourth answer gets no button.
    StoryStage s("a=hi&qst=春,夏,秋,冬");
    s.ev().setTimerDelay(0);
    s.enterStory();
    s.clickStage();
    const auto& buttons = s.ev().myQuest->QstImage;
    ASSERT_EQ(buttons.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(buttons[i]->visible);
        EXPECT_EQ(buttons[i]->buttonLabel->text(), s.ev().qst_all[i]);
    }
    s.clickAnswer(2);
    // Log entry 0 is the line "hi"; entry 1 records the chosen answer.
    EXPECT_EQ(s.logLines()[1], " ---「秋」");
}

TEST(StoryScreen, AnswerButtonsTakeClicksThroughTheDecorationLayerAboveThem) {
    StoryStage s("a=hi&a_ok=x&qst=x,y");
    s.ev().setTimerDelay(0);
    s.enterStory();
    // A picture over the whole stage that takes no mouse events of its own.
    s.game->myItem->bitmapData = std::make_shared<platform::BitmapData>(400, 300, true, 0x00000000);
    s.game->myItem->visible = true;
    s.clickStage();
    ASSERT_TRUE(s.ev().myQuest->visible);
    s.clickAnswer(0);
    EXPECT_FALSE(s.ev().myQuest->visible);
    // Button 0 is "x", which matches a_ok, so the first tier adds 10 to a score of 0.
    EXPECT_EQ(s.ev().love, 10);
}

TEST(StoryScreen, WithoutAnswersOnlyTheTimeOutEndsTheQuestion) {
    StoryStage s("a=hi");
    s.ev().setTimerDelay(0);
    s.enterStory();
    s.clickStage();
    EXPECT_TRUE(s.ev().myQuest->visible);
    for (const auto& b : s.ev().myQuest->QstImage) EXPECT_FALSE(b->visible);
    // 10100 ms runs past the time limit, and the time-out is logged as the answer "無".
    s.h.advance(10100);
    EXPECT_FALSE(s.ev().myQuest->visible);
    EXPECT_EQ(s.logLines()[1], " ---「無」");
}

TEST(StoryScreen, AnswerIndexOutsideTheListIsLoggedAsNull) {
    StoryStage s("a=hi&a_ok=null&qst=x");
    s.ev().setTimerDelay(0);
    s.enterStory();
    s.clickStage();
    // Index 7 lies past the single answer, so the answer is null.
    s.ev().QuestionClick("qst_7");
    EXPECT_EQ(s.ev().love, -1);  // absent answers are never accepted
    EXPECT_EQ(s.logLines()[1], " ---「null」");
    EXPECT_EQ(s.logLines()[2], "null");  // the absent result script
}

// ---------------------------------------------------------------- time bar

class BarTest : public ::testing::Test {
protected:
    // A red bar 200 pixels wide over a blue background, started at once.
    void SetUp() override {
        // The first picture is the red bar and the second the blue background, each 200 by 4.
        bar().new_loadSetKazari(std::make_shared<platform::BitmapData>(200, 4, true, 0xFFFF0000),
                                std::make_shared<platform::BitmapData>(200, 4, true, 0xFF0000FF));
    }
    MyBar& bar() { return *s.ev().myBar; }
    // How many columns of the canvas hold the bar picture.
    int drawnWidth() {
        // Counts red columns from the left, then requires every later column to be transparent
        // white, so the blue never appears on this canvas.
        const auto& canvas = *bar().myBar->bitmapData;
        int n = 0;
        while (n < canvas.width() && canvas.getPixel32(n, 0) == 0xFFFF0000u) ++n;
        for (int x = n; x < canvas.width(); ++x) EXPECT_EQ(canvas.getPixel32(x, 0), 0x00FFFFFFu) << x;
        return n;
    }
    // Each tick is one timer delay of the clock, 100 ms by default.
    void ticks(int n, double delay = 100) { s.h.advance(n * delay); }

    StoryStage s{"a=hi"};
};

TEST_F(BarTest, DrawsOneTickBehindTheCountWithTheDivisor100) {
    bar().start();
    EXPECT_TRUE(bar().visible);
    // After start the width follows (count - 1) / 100 * 200: one tick gives 0, 51 give 100, 99
    // give 196.
    EXPECT_EQ(drawnWidth(), 1);  // the strip that start draws
    ticks(1);
    EXPECT_EQ(drawnWidth(), 0);
    ticks(50);
    EXPECT_EQ(bar().myTimer->currentCount(), 51);
    EXPECT_EQ(drawnWidth(), 100);
    ticks(48);
    EXPECT_EQ(drawnWidth(), 196);
}

TEST_F(BarTest, StopAndStartBeginAgainFromOnePixel) {
    bar().start();
    ticks(30);
    bar().stop();
    EXPECT_FALSE(bar().visible);
    ticks(5);
    EXPECT_EQ(bar().myTimer->currentCount(), 30);
    bar().start();
    // A second start while running still leaves a single listener: three ticks later the count is
    // 3, not 6.
    bar().start();  // again while running: one listener each, count from 0
    EXPECT_EQ(bar().myTimer->currentCount(), 0);
    EXPECT_EQ(drawnWidth(), 1);
    ticks(3);
    EXPECT_EQ(bar().myTimer->currentCount(), 3);
    // Three ticks give (3 - 1) / 100 * 200 = 4 columns.
    EXPECT_EQ(drawnWidth(), 4);
}

TEST_F(BarTest, ShorterCountStillDividesBy100AndReportsTheTimeOut) {
    // A delay of 50 ms with 20 ticks; the last tick draws 19 / 100 * 200 = 38, since the divisor
    // stays 100, and the finished timer answers the question.
    bar().start(50, 20);
    ticks(20, 50);
    EXPECT_EQ(drawnWidth(), 38);  // 19/100 of 200
    // The time-out answered the question: the answer handling hid the bar.
    EXPECT_FALSE(bar().visible);
    EXPECT_EQ(s.logLines().back(), "null");
}

// ---------------------------------------------------------------- line log

struct PagingCase {
    const char* name;
    int lines;
    std::vector<std::string> clicks;
    int page;
    std::vector<std::string> fields;
    bool back, prev, now;
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }


class LogPaging : public ::testing::TestWithParam<PagingCase> {};

// Lines fill pages of three from the oldest (1-3 on page 0, 4-6 on page 1), and show opens the
// newest page; "prev" moves to older pages, "back" to newer, and "now" to the newest.
TEST_P(LogPaging, ShowsPagesOfThreeNewestFirst) {
    const PagingCase& c = GetParam();
    StoryStage s("a=hi");
    MyEventLog& log = s.log();
    log.clear();
    for (int i = 1; i <= c.lines; ++i) log.add(std::to_string(i));
    log.show();
    // The buttons stand 30 apart from 120 left of the right edge, 23 above the bottom.
    for (const std::string& id : c.clicks) {
        // Maps each button to its slot 0 to 3 and clicks its middle: "prev" is slot 1, at x 325
        // and y 287.
        const int i = id == "back" ? 0 : id == "prev" ? 1 : id == "now" ? 2 : 3;
        s.h.click(280 + 30 * i + 15, 277 + 10);
    }
    EXPECT_EQ(log.now_pos, c.page);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(log.logTextF[n]->text(), c.fields[n]) << "field " << n;
    EXPECT_EQ(log.logButtons["back"]->visible, c.back);
    EXPECT_EQ(log.logButtons["prev"]->visible, c.prev);
    // "back" and "now" show only below the newest page, and "prev" only above page 0.
    EXPECT_EQ(log.logButtons["now"]->visible, c.now);
    EXPECT_TRUE(log.logButtons["close"]->visible);
}

INSTANTIATE_TEST_SUITE_P(
    Story, LogPaging,
    ::testing::Values(PagingCase{"Empty", 0, {}, 0, {"", "", ""}, false, false, false},
                      PagingCase{"ExactlyThree", 3, {}, 0, {"1", "2", "3"}, false, false, false},
                      PagingCase{"FourShowsTheFourthAlone", 4, {}, 1, {"4", "", ""}, false, true, false},
                      PagingCase{"FourThenOlder", 4, {"prev"}, 0, {"1", "2", "3"}, true, false, true},
                      PagingCase{"HiddenButtonsTakeNoClick", 4, {"back", "now"}, 1, {"4", "", ""}, false, true,
                                 false},
                      PagingCase{"NineBackFromTheOldest", 9, {"prev", "prev", "back"}, 1, {"4", "5", "6"}, true, true,
                                 true},
                      PagingCase{"NineNowFromTheOldest", 9, {"prev", "prev", "now"}, 2, {"7", "8", "9"}, false, true,
                                 false}),
    [](const ::testing::TestParamInfo<PagingCase>& info) { return info.param.name; });

TEST(StoryLog, ShowAgainOpensTheNewestPage) {
    StoryStage s("a=hi");
    MyEventLog& log = s.log();
    log.clear();
    for (int i = 1; i <= 9; ++i) log.add(std::to_string(i));
    log.show();
    // Jumps to page 0 before hiding, so the next show must reset to the newest page.
    log.logShow(0);
    log.hide();
    EXPECT_FALSE(log.visible);
    log.show();
    EXPECT_EQ(log.now_pos, 2);
    EXPECT_EQ(log.logTextF[0]->text(), "7");
}

TEST(StoryLog, CloseButtonClosesLikeTheLogButtonAndTheRevealGoesOn) {
    StoryStage s("a=Twenty characters!!");
    s.enterStory();
    s.h.advance(s.h.frameInterval() * 3);
    const std::string before = s.text();
    // Opening the log pauses the reveal: the text stays as it was through the next 500 ms.
    s.h.click(120, 290);  // the log button
    ASSERT_TRUE(s.log().visible);
    // The log already holds the whole line while the field shows only part of it.
    EXPECT_EQ(s.log().logTextF[0]->text(), "Twenty characters!!");
    s.h.advance(500);
    EXPECT_EQ(s.text(), before);
    s.h.click(370 + 15, 287);  // "close"
    EXPECT_FALSE(s.log().visible);
    // Closing also hides the stage's front layer, and afterwards the reveal runs on to the full
    // line.
    EXPECT_FALSE(s.game->myStageFront->visible);
    s.h.advance(1000);
    EXPECT_EQ(s.text(), "Twenty characters!!");
}

}  // namespace
