/*
 * Tests a settings board built from a JSON list that maps each setting key to choice texts, each
 * with an optional x, y, width and height for its click box. Each test writes the list into the
 * test game's files and boots the game. It then creates the board with the offsets (5, 7) and
 * gives it a 400x200 white background and a 4x4 red cursor picture. Finally it checks the board's
 * children, the hit areas of its buttons, the pixels of its canvas and the settings the game
 * stores after clicks.
 */
#include <gtest/gtest.h>

#include "TestGame.h"
#include "shell/SettingBoard.h"

namespace {

// The background fill; the cursor uses RED, so one canvas pixel shows which of the two pictures
// covers it.
constexpr std::uint32_t WHITE = 0xFFFFFFFF;
constexpr std::uint32_t RED = 0xFFFF0000;

// A board of the test game's controller, read from data/settingBoard_t.dat
// and made with the offsets (5, 7).
class Board : public ::testing::Test {
protected:
    TempWorkDir dir;
    TestGame t;
    std::shared_ptr<SettingBoard> board;

    // The order is required: create reads the list from the booted game, so the files must be
    // written and booted first, and new_loadSetKazari must follow create to give the board its
    // pictures.
    void make(const std::string& list) {
        t.files["data/settingBoard_t.dat"] = list;
        t.boot();
        board = SettingBoard::create(t.game.get(), std::string("_t"), 5, 7);
        board->new_loadSetKazari(std::make_shared<platform::BitmapData>(400, 200, true, WHITE),
                                 std::make_shared<platform::BitmapData>(4, 4, true, RED));
    }
    // A linear search over the board's children by name; it returns the first match, or nullptr
    // when no child has that name.
    platform::DisplayObject* box(const std::string& name) {
        for (const auto& child : board->children())
            if (child->name == name) return child.get();
        return nullptr;
    }
    // A failing ASSERT_TRUE ends only this helper, not the calling test. The click is dispatched
    // on the box itself at (0, 0), so the box's hit area plays no part.
    void clickBox(const std::string& name) {
        platform::DisplayObject* b = box(name);
        ASSERT_TRUE(b) << name;
        platform::MouseEvent click(platform::EventType::CLICK, 0, 0);
        b->dispatchEvent(click);
    }
    // The size of the hit-test state is the box size taken from the list.
    static double hitWidth(platform::DisplayObject* b) {
        return dynamic_cast<platform::SimpleButton*>(b)->hitTestState->width();
    }
    static double hitHeight(platform::DisplayObject* b) {
        return dynamic_cast<platform::SimpleButton*>(b)->hitTestState->height();
    }
    // Reads the board's own bitmap, so x and y are canvas coordinates, without the (5, 7) offsets.
    std::uint32_t canvas(int x, int y) { return board->SettingBoard_Bmp->bitmapData->getPixel32(x, y); }
};

// Children keep the file's key order behind the sprite at index 0. Worked: a_1 is at (10+5, 40+7)
// = (15, 47) and, with no size given, 18 square. For a_2, "abc" reads as 0 (x 0+5 = 5) and "7"
// reads as 7. For b_9, 12.7 cuts to 12 (12+5 = 17) and "0x10" reads as 16 (16+7 = 23).
TEST_F(Board, BoxesComeInFileOrderWithTheirSizesAndOffsets) {
    make(R"({"a": {"1": {"x": 10, "y": 40}, "2": {"x": "abc", "width": "abc", "height": "7"}},
             "b": {"9": {"x": 12.7, "y": "0x10", "width": 30}}})");
    ASSERT_EQ(board->numChildren(), 4);
    EXPECT_EQ(board->getChildAt(0), board->SettingBoard_Sprite.get());
    EXPECT_EQ(board->getChildAt(1)->name, "a_1");
    EXPECT_EQ(board->getChildAt(2)->name, "a_2");
    EXPECT_EQ(board->getChildAt(3)->name, "b_9");
    EXPECT_EQ(board->SettingBoard_Sprite->x(), 5);
    EXPECT_EQ(board->SettingBoard_Sprite->y(), 7);

    platform::DisplayObject* a1 = box("a_1");
    EXPECT_EQ(a1->x(), 15);
    EXPECT_EQ(a1->y(), 47);
    EXPECT_EQ(hitWidth(a1), 18);
    EXPECT_EQ(hitHeight(a1), 18);
    platform::DisplayObject* a2 = box("a_2");
    EXPECT_EQ(a2->x(), 5);
    EXPECT_EQ(hitWidth(a2), 0) << "letters read as no integer: 0 wide";
    EXPECT_EQ(hitHeight(a2), 7);
    platform::DisplayObject* b9 = box("b_9");
    EXPECT_EQ(b9->x(), 17);
    EXPECT_EQ(b9->y(), 23);
    EXPECT_EQ(hitWidth(b9), 30);
}

// The canvas size is fixed when the board is made, so the second board takes 300x300. Before any
// background it is filled with 0xEEFFFFFF. The 400x200 background is cut at column 299, and row
// 250 lies below it, so that pixel stays clear.
TEST_F(Board, TheCanvasTakesTheDesignSizeOfItsMakingAndCutsWiderBackgrounds) {
    make(R"({})");
    t.game->basic_width = 300;  // as when the controller makes its boards
    t.game->basic_height = 300;
    board = SettingBoard::create(t.game.get(), std::string("_t"), 5, 7);
    EXPECT_EQ(canvas(0, 0), 0xEEFFFFFFu);
    board->new_loadSetKazari(std::make_shared<platform::BitmapData>(400, 200, true, WHITE),
                             std::make_shared<platform::BitmapData>(4, 4, true, RED));
    board->settingShow();
    EXPECT_EQ(board->SettingBoard_Bmp->bitmapData->width(), 300);
    EXPECT_EQ(canvas(299, 199), WHITE) << "a wider background is cut at the canvas edge";
    EXPECT_EQ(canvas(100, 250), 0x00FFFFFFu) << "beyond the background the canvas is clear";
}

// The current value of a starts at 0, so the 4x4 cursor covers (10..13, 40..43) of box 0. Clicking
// a_1 stores 1, repaints the old spot white and draws the cursor at (60, 40).
TEST_F(Board, CursorsMarkTheCurrentValueWithoutTheOffsets) {
    make(R"({"a": {"0": {"x": 10, "y": 40}, "1": {"x": 60, "y": 40}}})");
    board->settingShow();
    EXPECT_EQ(canvas(10, 40), RED);
    EXPECT_EQ(canvas(13, 43), RED);
    EXPECT_EQ(canvas(14, 44), WHITE);
    clickBox("a_1");
    EXPECT_EQ(t.game->getSetting("a"), 1);
    EXPECT_EQ(canvas(10, 40), WHITE);
    EXPECT_EQ(canvas(60, 40), RED);
}

// The click stores "03" as 3, but the repaint looks for the choice "3", finds none and so draws
// the cursor at (0, 0).
TEST_F(Board, AValueWithoutABoxDrawsItsCursorAtTheOrigin) {
    make(R"({"c": {"03": {"x": 70, "y": 70}}})");
    clickBox("c_03");
    EXPECT_EQ(t.game->getSetting("c"), 3) << "the choice text reads as 3";
    EXPECT_EQ(canvas(0, 0), RED) << "the repaint looks for \"3\" and finds no box";
    EXPECT_EQ(canvas(70, 70), WHITE);
}

// The stored key is b, not b_x, so the box name is split at its first underscore and the rest
// reads as 0.
TEST_F(Board, AKeyWithAnUnderscoreLosesItsChoice) {
    make(R"({"b_x": {"5": {}}})");
    clickBox("b_x_5");
    EXPECT_TRUE(t.game->AllSetting.has("b"));
    EXPECT_EQ(t.game->getSetting("b"), 0);
}

// The file is removed between the two clicks; its return shows that a click on the value already
// stored still saves.
TEST_F(Board, EveryClickStoresAndSavesEvenTheCurrentValue) {
    make(R"({"sound": {"4": {}}})");
    clickBox("sound_4");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), R"({"textSpeed":3,"sound":4,"e":0})");
    std::filesystem::remove("Save/SettingSave.dat");
    clickBox("sound_4");
    EXPECT_TRUE(std::filesystem::exists("Save/SettingSave.dat"));
}

// A list may give up to MAX_BOXES click boxes, counted over all its
// settings; past that the board makes the first MAX_BOXES and one line says so.
TEST_F(Board, AListOfMoreBoxesThanABoardMakesIsCutAndSaysSo) {
    // The list is split into two settings halfway, so the limit is counted over the settings
    // together. With count 4 it reads {"a": {"0": {}, "1": {}}, "b": {"2": {}, "3": {}}}.
    for (const int count : {SettingBoard::MAX_BOXES - 1, SettingBoard::MAX_BOXES, SettingBoard::MAX_BOXES + 1, 2500}) {
        std::string list = "{\"a\": {";
        for (int i = 0; i < count; ++i) {
            if (i == count / 2) list += "}, \"b\": {";
            else if (i > 0) list += ", ";
            list += '"' + std::to_string(i) + "\": {}";
        }
        list += "}}";
        testing::internal::CaptureStderr();
        make(list);
        const std::string err = testing::internal::GetCapturedStderr();
        // The extra 1 is SettingBoard_Sprite, which is a child besides the boxes.
        EXPECT_EQ(board->numChildren(), 1 + std::min(count, SettingBoard::MAX_BOXES)) << count << " boxes";
        // The expected text names 1000, so this check matches only while MAX_BOXES is 1000.
        EXPECT_EQ(TestGame::linesWith(err, "settings board list data/settingBoard_t.dat holds more than 1000 click "
                                           "boxes; the board makes the first 1000"),
                  count > SettingBoard::MAX_BOXES ? 1 : 0)
            << count << " boxes: " << err;
    }
}

TEST_F(Board, AMissingOrBrokenListFileFailsTheBoard) {
    make(R"({})");
    // "_none" has no list file, and "_bad" holds the unfinished JSON "{"; create throws in both
    // cases. The bad file reaches disk only because t.boot() runs after it is added.
    EXPECT_THROW(SettingBoard::create(t.game.get(), std::string("_none"), 0, 0), std::runtime_error);
    t.files["data/settingBoard_bad.dat"] = "{";
    t.boot();
    EXPECT_THROW(SettingBoard::create(t.game.get(), std::string("_bad"), 0, 0), std::runtime_error);
}

}  // namespace
