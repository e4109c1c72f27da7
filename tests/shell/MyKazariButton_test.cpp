/*
 * Checks the picture button: where its hit area lands for a picture or for a given rectangle, that
 * reloading leaves a single hit area, which picture shows as the pointer moves and presses, and
 * that it reports only on a release over the hit area while shown. Every test drives the button
 * through the booted TestGame's harness. Reports are counted by how far the scene has moved on
 * from LOADING_OK. Pictures come from the in-memory files put in place before boot, so a name with
 * no file falls back to the placeholder.
 */
#include <gtest/gtest.h>

#include "TestGame.h"
#include "platform/text/TextField.h"
#include "shell/MyKazariButton.h"

namespace {

// A free-standing button with the id "myStageButton" over the stage: each
// report it makes moves the game one scene on (LOADING_OK, OPENING, TITLE),
// so the scene counts the reports. The game's own stage button is hidden.
class PictureButton : public ::testing::Test {
protected:
    // Declared before t, so by member order the temporary folder exists before the game is built.
    TempWorkDir dir;
    TestGame t;
    std::shared_ptr<MyKazariButton> button;

    void SetUp() override {
        // Both pictures are 40 by 30 and differ only in colour, so shown() tells which state
        // picture is on display.
        t.files["data/img/0/probe.png"] = fixtures::solidPng(40, 30, 0xFF0000FF);
        t.files["data/img/0/probe_down.png"] = fixtures::solidPng(40, 30, 0xFF00FF00);
        t.boot();
        // Hiding the game's own stage button leaves clicks over the stage to this button alone.
        t.game->myStageButton->hide();
        // Taking the id "myStageButton" makes the game treat this button's reports as stage
        // clicks, which is what moves the scene on.
        button = MyKazariButton::create(t.game.get(), "myStageButton");
        t.harness->stage().addChild(button);
    }
    // Zero before any report. The first report moves LOADING_OK to OPENING, which gives 1.
    int reports() const { return static_cast<int>(t.scene()) - static_cast<int>(STAGE_F::LOADING_OK); }
    // The top-left pixel of the base bitmap, which is enough to tell the picture now shown.
    std::uint32_t shown() const { return button->buttonBase->bitmapData->getPixel32(0, 0); }
};

TEST_F(PictureButton, HitAreaLiesUnderThePictureOrAtTheGivenRectangle) {
    // With no rectangle, the hit area takes the picture's own place and size: 40 by 30 at (100,
    // 50).
    button->new_loadSetKazari_forImageFile("probe", platform::Point{100, 50});
    EXPECT_EQ(button->buttonBase->x(), 100);
    EXPECT_EQ(button->myButton->x(), 100);
    EXPECT_EQ(button->myButton->y(), 50);
    EXPECT_EQ(button->myButton->hitTestState->width(), 40);
    EXPECT_EQ(button->myButton->hitTestState->height(), 30);

    // With a rectangle, the hit area moves to the rectangle's corner while the picture stays at
    // the point. Widths of 10.7 and 5.2 become 10 and 5 pixels, cut down rather than rounded.
    button->new_loadSetKazari_forImageFile("probe", platform::Point{100, 50}, platform::Rectangle{5, 6, 10.7, 5.2});
    EXPECT_EQ(button->buttonBase->x(), 100);
    EXPECT_EQ(button->myButton->x(), 5);
    EXPECT_EQ(button->myButton->y(), 6);
    auto* hit = dynamic_cast<platform::Bitmap*>(button->myButton->hitTestState.get());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->bitmapData->width(), 10);
    EXPECT_EQ(hit->bitmapData->height(), 5);
    // The rectangle hit area is a bitmap filled with 0xFF000000.
    EXPECT_EQ(hit->bitmapData->getPixel32(0, 0), 0xFF000000u);
}

TEST_F(PictureButton, AMissingNormalPictureGivesThePlaceholdersHitArea) {
    // A name with no file gives the 100-by-100 placeholder, so the hit area takes that size.
    button->new_loadSetKazari_forImageFile("nothing");
    EXPECT_EQ(button->myButton->hitTestState->width(), 100);
    EXPECT_EQ(button->myButton->hitTestState->height(), 100);
}

TEST_F(PictureButton, OnlyTheNewestHitAreaStaysInTheButton) {
    button->new_loadSetKazari_forImageFile("probe");
    button->show();
    button->new_loadSetKazari_forImageFile("probe", platform::Point{200, 200});
    int hitAreas = 0;
    // Counts SimpleButton children, because a reload must replace the earlier hit area rather than
    // add one beside it.
    for (const auto& child : button->children()) hitAreas += dynamic_cast<platform::SimpleButton*>(child.get()) ? 1 : 0;
    EXPECT_EQ(hitAreas, 1);
    button->show();
    // This point lies inside the first load's hit area at the origin, so no report here shows that
    // hit area is gone.
    t.click(10, 10);  // where the old hit area was
    EXPECT_EQ(reports(), 0);
    t.click(210, 210);
    EXPECT_EQ(reports(), 1);
}

TEST_F(PictureButton, PicturesFollowThePointerAndAMissingOneShowsThePlaceholder) {
    button->new_loadSetKazari_forImageFile("probe", platform::Point{100, 100});
    button->show();
    EXPECT_EQ(shown(), 0xFF0000FFu);
    // Hovering shows the placeholder, because probe has no over picture.
    t.harness->move(110, 110);
    EXPECT_EQ(shown(), 0xFFCCCCCCu) << "no over picture: the placeholder";
    t.harness->press(110, 110);
    EXPECT_EQ(shown(), 0xFF00FF00u);
    // Dragging off while pressed goes back to the normal picture, and releasing there reports
    // nothing.
    t.harness->move(300, 300);
    EXPECT_EQ(shown(), 0xFF0000FFu);
    t.harness->release(300, 300);
    EXPECT_EQ(reports(), 0) << "pressed on the button, released elsewhere";
    EXPECT_EQ(shown(), 0xFF0000FFu);
}

TEST_F(PictureButton, AReleaseOverTheHitAreaReportsOnceWhereverThePressBegan) {
    button->new_loadSetKazari_forImageFile("probe", platform::Point{100, 100});
    button->show();
    // A second show must not double the handling: the release below still gives exactly one
    // report.
    button->show();
    // The press begins off the button, yet the release over the hit area still reports.
    t.harness->press(300, 300);
    t.harness->move(110, 110);
    t.harness->release(110, 110);
    EXPECT_EQ(reports(), 1);
    EXPECT_EQ(shown(), 0xFF0000FFu);
}

TEST_F(PictureButton, AHiddenButtonReportsNothingAndShowResetsItsPicture) {
    button->new_loadSetKazari_forImageFile("probe", platform::Point{100, 100});
    button->show();
    t.harness->press(110, 110);
    // Hiding in mid-press drops that press. Neither its release nor a later click reports, and the
    // button and its hit area are both made invisible.
    button->hide();
    t.harness->release(110, 110);
    t.click(110, 110);
    EXPECT_EQ(reports(), 0);
    EXPECT_FALSE(button->visible);
    EXPECT_FALSE(button->myButton->visible);
    // show brings back the normal picture after the hidden press.
    button->show();
    EXPECT_EQ(shown(), 0xFF0000FFu);
    t.click(110, 110);
    EXPECT_EQ(reports(), 1);
}

TEST_F(PictureButton, NewPicturesShowFromTheNextShow) {
    button->new_loadSetKazari_forImageFile("probe");
    button->show();
    // Set 1 lacks the probe pictures, so the reload finds only placeholders.
    t.game->image_choice = 1;  // a set without the probe pictures
    button->new_loadSetKazari_forImageFile("probe");
    // The pictures already loaded stay on display until the next show.
    EXPECT_EQ(shown(), 0xFF0000FFu);
    button->show();
    EXPECT_EQ(shown(), 0xFFCCCCCCu);
}

TEST_F(PictureButton, AddTextChangesOnlyTheLabelsText) {
    // addText sets only the text. The label keeps its place at 0,0 and its size of 20 by 20.
    button->addText("Spring");
    EXPECT_EQ(button->buttonLabel->text(), "Spring");
    EXPECT_EQ(button->buttonLabel->x(), 0);
    EXPECT_EQ(button->buttonLabel->y(), 0);
    EXPECT_EQ(button->buttonLabel->width(), 20);
    EXPECT_EQ(button->buttonLabel->height(), 20);
}

}  // namespace
