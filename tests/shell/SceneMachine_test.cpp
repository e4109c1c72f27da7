/*
 * Checks the game's scene machine, in order: boot through LOADING to LOADING_OK, the stage
 * children and their order, and stage clicks walking through OPENING and TITLE into EVENT. Further
 * tests cover animation lists that end scenes, endings that lead back to the opening, click
 * routing by id, and the overlay that closes the log and settings board and pauses the text
 * reveal. Every test boots a TestGame in a temporary folder, drives it with clicks, harness
 * presses and releases and timed advances, and reads the results off the game's members.
 */
#include <gtest/gtest.h>

#include "TestGame.h"
#include "platform/core/Timer.h"
#include "shell/MyKazariButton.h"
#include "shell/MyLoading.h"
#include "shell/SettingBoard.h"
#include "story/MyAnimation.h"
#include "story/MyEvent.h"
#include "story/MyEventLog.h"
#include "story/MyImage.h"
#include "story/MyItem.h"

namespace {

class SceneMachine : public ::testing::Test {
protected:
    TempWorkDir dir;
    TestGame t;

    MorunaNovel& game() { return *t.game; }
    // A click on the middle of the stage, where only the stage button (or
    // the overlay) lies.
    void stageClick() { t.click(400, 300); }
    // From LOADING_OK, three stage clicks pass OPENING and TITLE and reach EVENT.
    void toEvent() {
        stageClick();
        stageClick();
        stageClick();
        ASSERT_EQ(t.scene(), STAGE_F::EVENT);
    }
    // The reveal counts as running only while the event has a timer and that timer is running.
    bool revealRunning() { return game().myEvent->myTimer && game().myEvent->myTimer->running(); }
};

TEST_F(SceneMachine, LoadingEndsInLoadingOkWithTheStageButtonShown) {
    // boot(false) leaves the game still in LOADING with one library listed.
    t.boot(false);
    EXPECT_EQ(t.scene(), STAGE_F::LOADING);
    EXPECT_EQ(game().loadingLibraryList_c, 1);
    stageClick();  // no stage button yet: nothing happens
    EXPECT_EQ(t.scene(), STAGE_F::LOADING);
    // An advance of zero time finishes the loading and brings LOADING_OK.
    t.advance(0);
    EXPECT_EQ(t.scene(), STAGE_F::LOADING_OK);
    EXPECT_TRUE(game().myStageButton->visible);
    EXPECT_FALSE(game().myStageFront->visible);
    EXPECT_FALSE(game().myEventLog->visible);
    EXPECT_FALSE(game().mySettingBoard->visible);
    EXPECT_FALSE(game().mySettingImageBoard->visible);
}

TEST_F(SceneMachine, TheTwelveChildrenOfTheStageInTheirOrder) {
    t.boot();
    MorunaNovel& g = game();
    std::vector<platform::DisplayObject*> expected{
        g.myStageBmp.get(),       g.myLoading.get(),          g.myEvent.get(),        g.myAnimation.get(),
        g.myItem.get(),           g.myStageButton.get(),      g.myStageFront.get(),   g.myEventLog.get(),
        g.myEventLogButton.get(), g.mySettingImageBoard.get(), g.mySettingBoard.get(), g.mySettingButton.get()};
    ASSERT_EQ(g.myStage->numChildren(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(g.myStage->getChildAt(i), expected[i]) << "child " << i;
    // The loading clip is placed 200 to the left of the stage.
    EXPECT_EQ(g.myLoading->x(), -200);
    // Main's second decoration layer lives inside the back picture slot, last.
    auto* main = dynamic_cast<Main*>(&g);
    ASSERT_TRUE(main);
    // myItem_Back is added to the event's back picture slot after everything else there.
    EXPECT_EQ(g.myEvent->myBackImage->getChildAt(g.myEvent->myBackImage->numChildren() - 1), main->myItem_Back.get());
}

TEST_F(SceneMachine, AssemblyPlacesButtonsBoardsAndOverlay) {
    t.boot();
    MorunaNovel& g = game();
    // The stage button's picture sits at (780, 580), but its hit area covers the whole 800-by-600
    // stage, so any stage click reaches it.
    EXPECT_EQ(g.myStageButton->buttonBase->x(), 780);
    EXPECT_EQ(g.myStageButton->buttonBase->y(), 580);
    EXPECT_EQ(g.myStageButton->myButton->hitTestState->width(), 800);
    EXPECT_EQ(g.myStageButton->myButton->hitTestState->height(), 600);
    EXPECT_EQ(g.myEventLogButton->x(), 40);
    EXPECT_EQ(g.myEventLogButton->y(), 580);
    EXPECT_EQ(g.mySettingButton->x(), 0);
    EXPECT_EQ(g.mySettingButton->y(), 580);
    EXPECT_EQ(g.mySettingBoard->x(), 0);
    // The settings board sits 60, its picture's height, plus 23 above the bottom.
    EXPECT_EQ(g.mySettingBoard->y(), 600 - 60 - 23);
    // 350 is (800 - 100) / 2, the same centring that gives 349.5 for a 101-wide picture.
    EXPECT_EQ(g.mySettingImageBoard->x(), 350);
    EXPECT_EQ(g.mySettingImageBoard->y(), 600 - 60 - 23);
    auto* overlay = dynamic_cast<platform::Bitmap*>(g.myStageFront->getChildAt(0));
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->bitmapData->width(), 800);
    EXPECT_EQ(overlay->bitmapData->height(), 600);
    // The overlay is an 800-by-600 bitmap filled with 0x88FFCCCC.
    EXPECT_EQ(overlay->bitmapData->getPixel32(400, 300), 0x88FFCCCCu);
    // The stage back shows set 0's back picture.
    EXPECT_EQ(g.myStageBmp->bitmapData->getPixel32(0, 0), TestGame::BACK0);
}

TEST_F(SceneMachine, StageClicksWalkFromLoadingOkThroughOpeningAndTitleIntoTheStory) {
    t.boot();
    MorunaNovel& g = game();
    stageClick();
    EXPECT_EQ(t.scene(), STAGE_F::OPENING);
    EXPECT_FALSE(g.myLoading->visible);
    EXPECT_TRUE(g.myItem->visible);
    EXPECT_TRUE(g.myAnimation->visible);
    EXPECT_EQ(g.myAnimation->AnimationID, "opening");
    EXPECT_TRUE(g.myStageButton->visible);
    EXPECT_FALSE(g.mySettingButton->visible);

    stageClick();
    EXPECT_EQ(t.scene(), STAGE_F::TITLE);
    EXPECT_EQ(g.myAnimation->AnimationID, "title");
    EXPECT_TRUE(g.mySettingButton->visible);
    EXPECT_TRUE(g.mySettingImageBoard->visible);
    EXPECT_TRUE(g.myStageButton->visible);

    stageClick();
    EXPECT_EQ(t.scene(), STAGE_F::EVENT);
    EXPECT_FALSE(g.myAnimation->visible);
    EXPECT_FALSE(g.mySettingImageBoard->visible);
    EXPECT_TRUE(g.myEvent->visible);
    EXPECT_TRUE(g.myEventLogButton->visible);
    EXPECT_TRUE(g.mySettingButton->visible);
    EXPECT_TRUE(g.myStageButton->visible) << "the story shows the picture buttons again";
    EXPECT_FALSE(g.myLoading->visible) << "the loading clip is never shown again";
}

TEST_F(SceneMachine, OpeningListRunningOutGoesToTheTitleWithoutAClick) {
    t.boot();
    stageClick();
    game().AnimationStop("opening");  // a step is left: the next one plays
    EXPECT_EQ(t.scene(), STAGE_F::OPENING);
    // allInfo_c reads 2 once the second step of the opening list is playing.
    EXPECT_EQ(game().myAnimation->allInfo_c, 2);
    game().AnimationStop("opening");  // none left
    EXPECT_EQ(t.scene(), STAGE_F::TITLE);
    // Stopping the title animation while in TITLE changes nothing.
    game().AnimationStop("title");
    EXPECT_EQ(t.scene(), STAGE_F::TITLE);
}

TEST_F(SceneMachine, EndingRunsToEndAndTheNextClickStartsTheOpeningAgain) {
    t.boot();
    toEvent();
    // SecneEnding is the ending call as the code spells it.
    game().SecneEnding();
    EXPECT_EQ(t.scene(), STAGE_F::ENDING);
    EXPECT_FALSE(game().myStageButton->visible);
    EXPECT_FALSE(game().myEvent->visible);
    stageClick();
    EXPECT_EQ(t.scene(), STAGE_F::ENDING) << "the ending ignores the stage";
    game().AnimationStop("goodend");
    EXPECT_EQ(t.scene(), STAGE_F::ENDING);
    game().AnimationStop("badend");  // both ending ids end the running list
    EXPECT_EQ(t.scene(), STAGE_F::END);
    EXPECT_TRUE(game().myStageButton->visible);
    // From END, a stage click starts the opening list again.
    stageClick();
    EXPECT_EQ(t.scene(), STAGE_F::OPENING);
    EXPECT_EQ(game().myAnimation->AnimationID, "opening");
}

TEST_F(SceneMachine, BadEndingPlaysTheBadEndList) {
    t.boot();
    toEvent();
    game().SecneEnding_forBadEnd();
    EXPECT_EQ(t.scene(), STAGE_F::ENDING);
    EXPECT_EQ(game().myAnimation->AnimationID, "badend");
    game().AnimationStop("badend");
    EXPECT_EQ(t.scene(), STAGE_F::END);
}

TEST_F(SceneMachine, ClickRoutingByPrefixAndExactIds) {
    t.boot();
    toEvent();
    // Ids that are not routed leave everything as it is.
    for (const char* id : {"myStageButton2", "mySettingButtonX", "qs", "", "other"}) {
        // These ids only resemble the routed ones; routing goes by exact id for these names.
        game().mouseClick(id);
        EXPECT_EQ(t.scene(), STAGE_F::EVENT) << id;
        EXPECT_FALSE(game().myEventLog->visible) << id;
        EXPECT_FALSE(game().mySettingBoard->visible) << id;
    }
    // Each routed id toggles its panel, so a second click closes it.
    game().mouseClick("myEventLogButton");
    EXPECT_TRUE(game().myEventLog->visible);
    game().mouseClick("myEventLogButton");
    EXPECT_FALSE(game().myEventLog->visible);
    game().mouseClick("mySettingButton");
    EXPECT_TRUE(game().mySettingBoard->visible);
    game().mouseClick("mySettingButton");
    EXPECT_FALSE(game().mySettingBoard->visible);
}

TEST_F(SceneMachine, BothOverlaysOpenAtOnceCloseWithOneOverlayClickAndPauseTheReveal) {
    t.boot();
    toEvent();
    MorunaNovel& g = game();
    ASSERT_TRUE(revealRunning()) << "the first line is being revealed";

    g.mouseClick("myEventLogButton");
    EXPECT_FALSE(revealRunning());
    g.mouseClick("mySettingButton");
    EXPECT_FALSE(revealRunning());
    EXPECT_TRUE(g.myStageFront->visible);
    // The overlay holds both close handlers at once, so one click on it closes the log and the
    // board together.
    EXPECT_TRUE(g.myStageFront->hasEventListener(platform::EventType::CLICK, &g, &MorunaNovel::myEventLogButton_click));
    EXPECT_TRUE(g.myStageFront->hasEventListener(platform::EventType::CLICK, &g, &MorunaNovel::mySettingButton_click));

    // Time passing does not restart the reveal while an overlay is open.
    t.advance(300);
    EXPECT_FALSE(revealRunning()) << "no tick while an overlay is open";

    t.click(600, 450);  // on the overlay, clear of the log, the boards and the buttons
    EXPECT_FALSE(g.myEventLog->visible);
    EXPECT_FALSE(g.mySettingBoard->visible);
    EXPECT_FALSE(g.myStageFront->visible);
    // Closing removes both click handlers from the overlay.
    EXPECT_FALSE(g.myStageFront->hasEventListener(platform::EventType::CLICK));
    EXPECT_TRUE(revealRunning());
    EXPECT_EQ(t.scene(), STAGE_F::EVENT) << "the overlay took the click, not the stage button";
}

TEST_F(SceneMachine, ClosingTheLogAloneResumesNothing) {
    t.boot();
    toEvent();
    game().mouseClick("myEventLogButton");
    ASSERT_FALSE(revealRunning());
    // Hiding the log directly does not restart the reveal; in the test above, that came with the
    // overlay click.
    game().myEventLog_hide();
    EXPECT_FALSE(game().myEventLog->visible);
    EXPECT_FALSE(revealRunning());
}

TEST_F(SceneMachine, OverlaysOutsideTheStoryPauseNothing) {
    t.boot();
    stageClick();
    stageClick();
    ASSERT_EQ(t.scene(), STAGE_F::TITLE);
    t.click(10, 590);  // the settings button
    EXPECT_TRUE(game().mySettingBoard->visible);
    EXPECT_TRUE(game().myStageFront->visible);
    stageClick();  // lands on the overlay: closes the board, does not start the story
    EXPECT_FALSE(game().mySettingBoard->visible);
    EXPECT_EQ(t.scene(), STAGE_F::TITLE);
    t.click(10, 590);
    ASSERT_TRUE(game().mySettingBoard->visible);
    t.click(80, 560);  // the board's own background, clear of its choice boxes, closes it too
    EXPECT_FALSE(game().mySettingBoard->visible);
    EXPECT_FALSE(game().myStageFront->visible);
}

TEST_F(SceneMachine, FadeOutsAreFinishedOnTheSlotThatRanThem) {
    t.boot();
    toEvent();
    MyEvent& ev = *game().myEvent;
    // Each slot has its own fade id, so the end of a fade must reach the slot that ran it.
    EXPECT_NE(ev.myImage->fadeoutID(), ev.myBackImage->fadeoutID());

    ev.myBackImage->fadeout_start("data/img/0/stage_back.png", "data/img/1/stage_back.png");
    // The picture buttons are hidden during the fade and shown again when the fade ends.
    ev.StageButton_hide();
    EXPECT_TRUE(ev.myBackImage->myImageBitmap_back->visible);
    t.advance(500);  // ten ticks of 10 ms, at most one per update
    EXPECT_FALSE(ev.myBackImage->myImageBitmap_back->visible) << "the back slot finished its fade";
    EXPECT_EQ(ev.myBackImage->myImageBitmap->bitmapData->getPixel32(0, 0), TestGame::BACK1);
    EXPECT_TRUE(game().myStageButton->visible) << "the picture buttons come back";

    ev.myImage->fadeout_start("data/img/1/stage_back.png", "data/img/0/stage_back.png");
    t.advance(500);
    EXPECT_EQ(ev.myImage->myImageBitmap->bitmapData->getPixel32(0, 0), TestGame::BACK0);
    // The fade on myImage leaves the back slot's picture as it was.
    EXPECT_EQ(ev.myBackImage->myImageBitmap->bitmapData->getPixel32(0, 0), TestGame::BACK1);
}

TEST_F(SceneMachine, StageButtonReportsOnReleaseOverItsHitAreaOnly) {
    t.boot();
    // A press alone reports nothing; the scene moves only on the release over the hit area.
    t.harness->press(400, 300);
    EXPECT_EQ(t.scene(), STAGE_F::LOADING_OK);
    t.harness->release(400, 300);
    EXPECT_EQ(t.scene(), STAGE_F::OPENING);
}

}  // namespace
