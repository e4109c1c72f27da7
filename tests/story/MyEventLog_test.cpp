/*
 * Checks the event log of a 400 by 300 story stage and its hidden layout of one background bitmap,
 * three text fields and four buttons. new_loadSetKazari must blend a box picture into the
 * background bitmap at the top of each field. add fills pages of three lines, and clear resets
 * them to one empty page.
 */
#include "story/MyEventLog.h"

#include <cstdlib>

#include "StoryStage.h"

namespace {

// The story stage is 400 by 300 with a text size of 20.
TEST(LineLog, SettingLaysOutTheBackgroundFieldsAndButtonsHidden) {
    StoryStage s("a=hi");
    MyEventLog& log = s.log();
    EXPECT_FALSE(log.visible);
    // Children come in this order: the background at 0, the fields at 1 to 3 and the buttons at 4
    // to 7.
    ASSERT_EQ(log.numChildren(), 1 + 3 + 4);
    EXPECT_EQ(log.getChildAt(0), log.myBackBmp.get());
    ASSERT_EQ(log.logTextF.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const platform::TextField& field = *log.logTextF[i];
        EXPECT_EQ(log.getChildAt(1 + i), &field);
        EXPECT_EQ(field.x(), 0);
        // Fields stand 115 apart from a top of 3, giving tops of 3, 118 and 233.
        EXPECT_EQ(field.y(), 3 + 115 * i);
        EXPECT_EQ(field.width(), 400);
        EXPECT_EQ(field.height(), 110);
        EXPECT_EQ(field.defaultTextFormat().size, 20) << "the layout's text size";
        EXPECT_EQ(field.defaultTextFormat().color, 0xFF0C0C0Cu);
        EXPECT_EQ(field.text(), "へろー");
    }
    const std::vector<std::string> ids{"back", "prev", "now", "close"};
    EXPECT_EQ(log.logButtonID, ids);
    for (int i = 0; i < 4; ++i) {
        const auto& button = log.logButtons.at(ids[i]);
        EXPECT_EQ(log.getChildAt(4 + i), button.get());
        EXPECT_EQ(button->name, ids[i]);
        // Buttons fill 30-wide slots flush with the right edge: back at 280 and close at 370, all
        // at a y of 277.
        EXPECT_EQ(button->x(), 400 - (4 - i) * 30);
        EXPECT_EQ(button->y(), 300 - 23);
        EXPECT_TRUE(button->visible);
    }
}

TEST(LineLog, TheBoxPictureIsBlendedUnderEveryLineByItsOwnAlpha) {
    StoryStage s("a=hi");
    MyEventLog& log = s.log();
    auto back = std::make_shared<platform::BitmapData>(400, 300, true, 0xFF000000);
    auto box = std::make_shared<platform::BitmapData>(10, 5, true, 0xFFFF0000);
    // The left half is opaque red and the right half a 5 by 5 half-transparent white.
    box->fillRect(platform::Rectangle{5, 0, 5, 5}, 0x80FFFFFF);
    log.new_loadSetKazari(back, box);
    EXPECT_EQ(log.myBackBmp->bitmapData, back) << "the background picture itself carries the boxes";
    // Each field top gets a 10 by 5 box at x 0, while the rows just above and below it and the
    // column at x 10 stay black.
    for (int top : {3, 118, 233}) {
        EXPECT_EQ(back->getPixel32(0, top), 0xFFFF0000u) << top;
        EXPECT_EQ(back->getPixel32(4, top + 4), 0xFFFF0000u) << top;
        EXPECT_EQ(back->getPixel32(0, top - 1), 0xFF000000u) << top;
        EXPECT_EQ(back->getPixel32(0, top + 5), 0xFF000000u) << top;
        EXPECT_EQ(back->getPixel32(10, top), 0xFF000000u) << top;
        // Half-transparent white, its alpha taken once from itself and once
        // as the alpha source: about a quarter of white over black.
        const std::uint32_t mixed = back->getPixel32(7, top + 2);
        EXPECT_EQ(mixed >> 24, 0xFFu);
        // A tolerance of 2 allows for rounding in the two alpha products.
        EXPECT_LE(std::abs(int(mixed & 0xFF) - 0x40), 2) << std::hex << mixed;
    }
}

TEST(LineLog, PagesAreMadeByTheirFirstLineAndClearStartsOver) {
    StoryStage s("a=hi");
    MyEventLog& log = s.log();
    log.clear();
    EXPECT_EQ(log.logTextList, std::vector<std::vector<std::string>>{{}});
    for (int i = 1; i <= 3; ++i) log.add(std::to_string(i));
    EXPECT_EQ(log.logTextList.size(), 1u) << "a full page opens no new one yet";
    EXPECT_EQ(log.addIndex, 1);
    EXPECT_EQ(log.addC, 0);
    log.add("4");
    ASSERT_EQ(log.logTextList.size(), 2u);
    EXPECT_EQ(log.logTextList[1], std::vector<std::string>{"4"});
    // Showing a page first checks that clear also puts now_pos back to 0.
    log.show();
    log.logShow(0);
    log.clear();
    EXPECT_EQ(log.now_pos, 0);
    EXPECT_EQ(log.addIndex, 0);
    EXPECT_EQ(log.logTextList, std::vector<std::vector<std::string>>{{}});
}

}  // namespace
