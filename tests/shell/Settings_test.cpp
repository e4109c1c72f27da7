/*
 * Tests how the game keeps its settings. Save/SettingSave.dat is written as a JSON object of
 * textSpeed, sound and e. At boot the file is read back, with lenient reading of values and
 * defaults for any file that is not an object. Damaged, unreadable or unwritable files are
 * handled, and the settings and picture-set boards change values through clicks. Clicks go through
 * the harness in stage coordinates, so the helpers add the board origins and 5 pixels to land
 * inside a box. Loading applies the text speed and sound before the picture set. A picture-set
 * change in the title reloads the pictures and restarts the opening.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "shell/Main.h"
#include "story/MyEvent.h"
#include "story/MyItem.h"
#include "shell/MyKazariButton.h"
#include "sound/SePlayer.h"
#include "shell/SettingBoard.h"
#include "TestGame.h"
#include "support/AnotherUser.h"
#include "platform/core/Timer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaveFile = "Save/SettingSave.dat";

class Settings : public ::testing::Test {
protected:
    TempWorkDir dir;
    TestGame t;

    MorunaNovel& game() { return *t.game; }
    // Two clicks move the game from the loaded state to the title.
    void toTitle() {
        t.click(400, 300);
        t.click(400, 300);
        ASSERT_EQ(t.scene(), STAGE_F::TITLE);
    }
    // The settings board sits at (0, 517); the picture-set board at (350, 517).
    void openSettingsBoard() {
        // The settings button is 30x20 at (0, 580), so (10, 590) falls inside it.
        t.click(10, 590);
        ASSERT_TRUE(game().mySettingBoard->visible);
    }
    // x and y are box positions relative to the board; the extra 5 lands inside the box rather
    // than on its edge.
    void clickSettingsBox(double x, double y) { t.click(x + 5, 517 + y + 5); }
    void clickPictureBox(double x, double y) { t.click(350 + x + 5, 517 + y + 5); }
    std::uint32_t boardPixel(SettingBoard& board, int x, int y) {
        return board.SettingBoard_Bmp->bitmapData->getPixel32(x, y);
    }
};

// The defaults are textSpeed 3, sound 4 and e 0, written in that key order with no spaces.
TEST_F(Settings, WithTheDefaultsTheFileHoldsExactlyThreeEntries) {
    t.boot();
    game().Save();
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"textSpeed":3,"sound":4,"e":0})");
}

// No Save folder exists before the first click, and each click writes the full file. On the next
// boot the text reveal delay is textSpeed times 10, so text speed 1 gives 10.
TEST_F(Settings, ABoardClickCreatesTheFolderAndSavesEverySettingThenTheNextStartRestoresIt) {
    t.boot();
    ASSERT_FALSE(fs::exists("Save"));
    toTitle();
    openSettingsBoard();
    clickSettingsBox(10, 35);  // sound 2
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"textSpeed":3,"sound":2,"e":0})");
    EXPECT_TRUE(game().mySettingBoard->visible) << "a choice keeps the board open";
    clickSettingsBox(10, 10);  // text speed 1
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"textSpeed":1,"sound":2,"e":0})");

    t.boot();
    EXPECT_EQ(game().getSetting("sound"), 2);
    EXPECT_EQ(game().getSetting("textSpeed"), 1);
    EXPECT_EQ(game().myEvent->myTimer->delay(), 10);
}

// One file's contents and the three values the game must hold after booting with it.
struct LoadCase {
    const char* name;
    std::string file;
    int textSpeed;
    int sound;
    int e;
};

class SettingsFile : public Settings, public ::testing::WithParamInterface<LoadCase> {};

// The timer delay follows textSpeed times 10, so 5 gives 50 and -4 gives -40. A key the game does
// not hold, such as volume, is not added to AllSetting.
TEST_P(SettingsFile, IsReadBackAsAnyJsonObject) {
    const LoadCase& c = GetParam();
    TempWorkDir::write(kSaveFile, c.file);
    t.boot();
    EXPECT_EQ(t.scene(), STAGE_F::LOADING_OK);
    EXPECT_EQ(game().getSetting("textSpeed"), c.textSpeed);
    EXPECT_EQ(game().getSetting("sound"), c.sound);
    EXPECT_EQ(game().getSetting("e"), c.e);
    EXPECT_EQ(game().image_choice, c.e);
    EXPECT_EQ(game().myEvent->myTimer->delay(), c.textSpeed * 10);
    EXPECT_EQ(game().AllSetting.size(), 3u) << "only the map's own keys are read";
}

// The cases cover lenient reading: "1" reads as 1, 2.7 cuts to 2 and true reads as 1. Values are
// not range checked. An empty file, a bare number or a list leaves the defaults and still reaches
// LOADING_OK. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFile,
    ::testing::Values(LoadCase{"SoundOff", R"({"sound":0})", 3, 0, 0},
                      LoadCase{"TextValue", R"({"e":"1"})", 3, 4, 1},
                      LoadCase{"FractionCutTowardZero", R"({"textSpeed":2.7})", 2, 4, 0},
                      LoadCase{"TrueReadsOne", R"({"sound":true})", 3, 1, 0},
                      LoadCase{"UnknownKeyIgnored", R"({"volume":3,"e":1})", 3, 4, 1},
                      LoadCase{"AnyOrderAndSpacing", "{ \"e\" : 1 ,\n \"textSpeed\" : 5, \"sound\": 3 }", 5, 3, 1},
                      LoadCase{"NoRangeTest", R"({"textSpeed":-4,"sound":9})", -4, 9, 0},
                      LoadCase{"EmptyFile", "", 3, 4, 0},
                      LoadCase{"NumberChangesNothing", "5", 3, 4, 0},
                      LoadCase{"ListChangesNothing", "[1,2]", 3, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A game that notes, whenever a picture set is applied, the text reveal
// delay and the sound-effect volume in force at that moment.
class PictureSetWatcher : public Main {
public:
    explicit PictureSetWatcher(Key key) : Main(key) {}
    static std::shared_ptr<PictureSetWatcher> create() { return std::make_shared<PictureSetWatcher>(Key{}); }
    std::vector<std::pair<double, double>> applied;
    // The values are noted before Main applies the set, so each pair shows what was already in
    // force at that moment.
    void new_loadSetKazari() override {
        applied.emplace_back(myEvent->myTimer->delay(), mySe->_volume);
        Main::new_loadSetKazari();
    }
};

// boot(false) leaves loading unfinished, so the watcher game can be added and constructed by hand
// before advance(0) completes the chain. Load then applies the whole AllSetting map, not just the
// file's keys. textSpeed 7 gives a 70 delay, sound 0 gives volume 0 and e 1 gives image_choice 1.
// The single entry in applied shows that the picture set was applied once, and last.
TEST(SettingsLoad, AppliesEveryKeyOfTheMapInItsOrderWhetherTheFileHasItOrNot) {
    TempWorkDir dir;
    TestGame t;
    t.boot(false);
    auto game = PictureSetWatcher::create();
    t.container->addChild(game);
    game->construct();
    t.advance(0);
    t.click(400, 300);
    t.click(400, 300);
    ASSERT_EQ(game->stageF, STAGE_F::TITLE);  // where a new picture set is applied at once
    // Values stored but not applied; the file names only the sound.
    game->AllSetting.set("textSpeed", 7);
    game->AllSetting.set("e", 1);
    TempWorkDir::write(kSaveFile, R"({"sound":0})");
    game->applied.clear();

    game->Load();
    EXPECT_EQ(game->myEvent->myTimer->delay(), 70);
    EXPECT_EQ(game->mySe->_volume, 0.0);
    EXPECT_EQ(game->image_choice, 1);
    // Text speed and sound came first: the picture set found them applied.
    EXPECT_EQ(game->applied, (std::vector<std::pair<double, double>>{{70, 0.0}}));
}

// A saved e of 1 is in force before the first picture is drawn, so the stage shows BACK1 from
// data/img/1/.
TEST_F(Settings, ASavedPictureSetIsTheFirstOneEverShown) {
    TempWorkDir::write(kSaveFile, R"({"e":1})");
    t.boot();
    EXPECT_EQ(game().myStageBmp->bitmapData->getPixel32(0, 0), TestGame::BACK1);
    EXPECT_EQ(game().getImageDir(), "data/img/1/");
}

// volume is read and then dropped, so Save writes only the three known keys.
TEST_F(Settings, AnUnknownKeyIsNotWrittenBack) {
    TempWorkDir::write(kSaveFile, R"({"volume":3,"e":1})");
    t.boot();
    game().Save();
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"textSpeed":3,"sound":4,"e":1})");
}

// The quote and the backslash in the key are escaped in the written JSON. The next boot parses the
// file without setting it aside as damaged.
TEST_F(Settings, AKeyWithAQuoteStillLeavesAReadableFile) {
    t.boot();
    game().Setting("sound", 2);
    game().Setting("say \"hi\"\\", 7);
    game().Save();
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"say \"hi\"\\":7,"textSpeed":3,"sound":2,"e":0})");
    t.boot();
    EXPECT_EQ(game().getSetting("sound"), 2);
    EXPECT_FALSE(fs::exists("Save/SettingSave.dat.bad"));
}

// Only whitespace, a truncated object, bad syntax, a value that overflows a double and 300 nested
// lists each count as damaged, unlike the empty file, which simply gives defaults. remove_all
// clears the earlier copy, so each copy is named .bad. The boot still reaches LOADING_OK with the
// defaults and reports one stderr line naming the file.
TEST_F(Settings, ADamagedFileIsKeptAsideAndTheGameStartsWithDefaults) {
    // Syntax errors, a number no double holds, and nesting deeper than any
    // file of ours.
    const std::string deep = "{\"sound\":" + std::string(300, '[') + std::string(300, ']') + "}";
    for (const std::string& damaged : {std::string(" "), std::string("{\"sound\":"), std::string("{bad}"),
                                      std::string("{\"sound\":1e999}"), deep}) {
        fs::remove_all("Save");
        TempWorkDir::write(kSaveFile, damaged);
        testing::internal::CaptureStderr();
        t.boot();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t.scene(), STAGE_F::LOADING_OK) << damaged;
        EXPECT_EQ(game().getSetting("sound"), 4) << damaged;
        EXPECT_FALSE(fs::exists(kSaveFile)) << damaged;
        EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat.bad"), damaged);
        EXPECT_EQ(TestGame::linesWith(err, "SettingSave.dat"), 1) << err;
    }
}

// Nothing is removed between boots, so each new damaged file takes the next free name: .bad, then
// .bad.1, then .bad.2.
TEST_F(Settings, EveryDamagedFileIsKeptUnderANameOfItsOwn) {
    const std::vector<std::pair<std::string, std::string>> starts = {
        {"{first", "Save/SettingSave.dat.bad"},
        {"{second", "Save/SettingSave.dat.bad.1"},
        {"{third", "Save/SettingSave.dat.bad.2"},
    };
    for (const auto& [damaged, kept] : starts) {
        TempWorkDir::write(kSaveFile, damaged);
        testing::internal::CaptureStderr();
        t.boot();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(TestGame::linesWith(err, "kept as " + kept + ","), 1) << err;
    }
    for (const auto& [damaged, kept] : starts) EXPECT_EQ(TempWorkDir::read(kept), damaged) << kept;
}

// The file gets mode 000, while Save and "." are opened so another user can rename inside Save.
// Load runs in the AnotherUser scope, and the test is skipped where that user can still read the
// file. The unreadable file is set aside like a damaged one, the default sound 4 returns and the
// next Save writes a fresh file.
TEST_F(Settings, AFileThatCannotBeReadIsKeptAsideLikeADamagedOne) {
    t.boot();
    TempWorkDir::write(kSaveFile, R"({"sound":1})");
    // Another user's file, in a folder both may write in.
    ::chmod(kSaveFile, 0);
    ::chmod("Save", 0777);
    ::chmod(".", 0755);
    testing::internal::CaptureStderr();
    {
        AnotherUser other;
        if (AnotherUser::canRead(kSaveFile)) {
            // Stderr capture is ended before skipping so that it does not stay open past this
            // test.
            testing::internal::GetCapturedStderr();
            GTEST_SKIP() << "no way to be another user here";
        }
        game().Load();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestGame::linesWith(err, "Save/SettingSave.dat cannot be read"), 1) << err;
    EXPECT_EQ(TestGame::linesWith(err, "kept as Save/SettingSave.dat.bad,"), 1) << err;
    EXPECT_EQ(game().getSetting("sound"), 4);
    game().Save();
    // The file kept aside keeps its mode 000: any user but root must make it
    // readable to read it back.
    ::chmod("Save/SettingSave.dat.bad", 0600);
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat.bad"), R"({"sound":1})");
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"textSpeed":3,"sound":4,"e":0})");
}

// A file named Save blocks the folder and Save_ is taken as well. The click reports exactly one
// stderr line mentioning Save, keeps sound 2 in memory, leaves both files untouched and stays on
// the title.
TEST_F(Settings, WhenTheFolderCannotBeMadeTheGameGoesOnWithTheValuesInMemory) {
    t.boot();
    TempWorkDir::write("Save", "a file in the way");
    TempWorkDir::write("Save_", "and its new name taken");
    toTitle();
    openSettingsBoard();
    testing::internal::CaptureStderr();
    clickSettingsBox(10, 35);  // sound 2
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestGame::linesWith(err, "Save"), 1) << err;
    EXPECT_EQ(game().getSetting("sound"), 2);
    EXPECT_EQ(TempWorkDir::read("Save"), "a file in the way");
    EXPECT_EQ(TempWorkDir::read("Save_"), "and its new name taken");
    EXPECT_EQ(t.scene(), STAGE_F::TITLE);
}

// Mode 0555 makes Save read-only. A user who can still write there, such as root, skips the test.
TEST_F(Settings, AReadOnlySaveFolderKeepsTheValueAndSaysSoOnce) {
    fs::create_directories("Save");
    ::chmod("Save", 0555);
    if (::access("Save", W_OK) == 0) GTEST_SKIP() << "running as a user who can write anywhere";
    t.boot();
    testing::internal::CaptureStderr();
    game().Setting("sound", 1);
    game().Save();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestGame::linesWith(err, "Save/SettingSave.dat"), 1) << err;
    EXPECT_FALSE(fs::exists(kSaveFile));
    EXPECT_EQ(game().getSetting("sound"), 1);
}

// Picture box 1 is 30x30 at (50, 10) on the board at (350, 517). Choosing it moves to the opening,
// hides both setting controls, shows the stage button and saves e 1. The 30x30 cursor now covers
// (55, 15), and box 0 at (15, 15) is repainted white.
TEST_F(Settings, ChoosingAnotherPictureSetInTheTitleReloadsAndRestartsTheOpening) {
    t.boot();
    toTitle();
    clickPictureBox(50, 10);  // e 1
    EXPECT_EQ(t.scene(), STAGE_F::OPENING);
    EXPECT_EQ(game().image_choice, 1);
    EXPECT_EQ(game().myStageBmp->bitmapData->getPixel32(0, 0), TestGame::BACK1);
    EXPECT_FALSE(game().mySettingImageBoard->visible);
    EXPECT_FALSE(game().mySettingButton->visible);
    EXPECT_TRUE(game().myStageButton->visible);
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"textSpeed":3,"sound":4,"e":1})");
    // The board was repainted for the new set: its cursor sits on box 1.
    EXPECT_EQ(boardPixel(*game().mySettingImageBoard, 55, 15), TestGame::CURSOR);
    EXPECT_EQ(boardPixel(*game().mySettingImageBoard, 15, 15), 0xFFFFFFFFu);
}

// Both item lists name deco.png, which is BACK0 in set 0 and BACK1 in set 1, so one pixel of each
// layer's picture shows which set it came from.
TEST_F(Settings, BothDecorationLayersTakeTheirPictureFromTheNewSet) {
    for (const char* item : {"data/item.dat", "data/item2.dat"})
        t.files[item] = R"({"kazari_max": 1, "delay": 100, "filename": "deco.png"})";
    t.files["data/img/0/deco.png"] = fixtures::solidPng(3, 3, TestGame::BACK0);
    t.files["data/img/1/deco.png"] = fixtures::solidPng(3, 3, TestGame::BACK1);
    t.boot();
    // myItem_Back is read through Main, and the reference cast throws if the game is not a Main.
    auto& back = *dynamic_cast<Main&>(game()).myItem_Back;
    EXPECT_EQ(game().myItem->kazari_moto->getPixel32(0, 0), TestGame::BACK0);
    EXPECT_EQ(back.kazari_moto->getPixel32(0, 0), TestGame::BACK0);
    toTitle();
    clickPictureBox(50, 10);  // e 1
    EXPECT_EQ(game().myItem->kazari_moto->getPixel32(0, 0), TestGame::BACK1);
    EXPECT_EQ(back.kazari_moto->getPixel32(0, 0), TestGame::BACK1);
}

// Clicking the box of the current set still saves the file, but the scene stays on the title.
TEST_F(Settings, ChoosingTheCurrentPictureSetSavesButReloadsNothing) {
    t.boot();
    toTitle();
    clickPictureBox(10, 10);  // e 0, the current one
    EXPECT_EQ(t.scene(), STAGE_F::TITLE);
    EXPECT_EQ(TempWorkDir::read(kSaveFile), R"({"textSpeed":3,"sound":4,"e":0})");
}

// Three clicks reach the story. Setting e 3 there changes only the image folder: the stage keeps
// BACK0 and the scene stays EVENT.
TEST_F(Settings, APictureSetChangedDuringTheStoryOnlyChangesTheFolder) {
    t.boot();
    t.click(400, 300);
    t.click(400, 300);
    t.click(400, 300);
    ASSERT_EQ(t.scene(), STAGE_F::EVENT);
    game().Setting("e", 3);
    EXPECT_EQ(game().getImageDir(), "data/img/3/");
    EXPECT_EQ(game().myStageBmp->bitmapData->getPixel32(0, 0), TestGame::BACK0);
    EXPECT_EQ(t.scene(), STAGE_F::EVENT);
}

// The 18x18 cursors sit at (40, 10) for text speed 3 and (40, 35) for sound 4, so they cover (45,
// 15) and (45, 40). Choosing text speed 1 moves only that setting's cursor. (150, 150) lies
// outside the 100x60 background and stays clear.
TEST_F(Settings, TheSettingsBoardMarksTheCurrentChoiceOfEverySetting) {
    t.boot();
    toTitle();
    openSettingsBoard();
    SettingBoard& board = *game().mySettingBoard;
    EXPECT_EQ(boardPixel(board, 45, 15), TestGame::CURSOR) << "text speed 3";
    EXPECT_EQ(boardPixel(board, 45, 40), TestGame::CURSOR) << "sound 4";
    EXPECT_EQ(boardPixel(board, 15, 15), 0xFFFFFFFFu);
    EXPECT_EQ(boardPixel(board, 150, 150), 0x00FFFFFFu) << "beyond the background the canvas is clear";
    clickSettingsBox(10, 10);  // text speed 1
    EXPECT_EQ(boardPixel(board, 15, 15), TestGame::CURSOR);
    EXPECT_EQ(boardPixel(board, 45, 15), 0xFFFFFFFFu);
    EXPECT_EQ(boardPixel(board, 45, 40), TestGame::CURSOR) << "the other cursor stays";
}

// A key that was never set reads as 0.
TEST_F(Settings, GetSettingOfAnUnknownKeyIsZero) {
    t.boot();
    EXPECT_EQ(game().getSetting("nobody"), 0);
}

}  // namespace
