/*
 * Checks how the controller loads pictures and names sounds, and how the assembled game copes with
 * missing board and log pictures. getImage returns a placeholder of the caller's colour and size
 * for a missing file, for a dangling link and for a path outside the game folder. Files that exist
 * but are no readable picture give other results. Sound names become paths under data/audio with
 * an .ogg ending, and the picture folder follows the "e" setting at once.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "story/MyEventLog.h"
#include "sound/SePlayer.h"
#include "sound/SongPlayer.h"
#include "shell/SettingBoard.h"
#include "TestGame.h"
#include "support/PictureFixtures.h"

namespace {

class ControllerPictures : public ::testing::Test {
protected:
    TempWorkDir dir;
    std::shared_ptr<MorunaNovel> controller = MorunaNovel::create();
    // Each test starts from a fresh controller whose settings are made by new_settingInfo.
    void SetUp() override { controller->new_settingInfo(); }
};

TEST_F(ControllerPictures, AMissingFileGivesTheCallersPlaceholder) {
    // With no colour or size given, the placeholder is 100 by 100 in 0xFFCCCCCC.
    auto plain = controller->getImage("data/img/0/none.png");
    ASSERT_EQ(plain->width(), 100);
    ASSERT_EQ(plain->height(), 100);
    EXPECT_EQ(plain->getPixel32(0, 0), 0xFFCCCCCCu);
    EXPECT_EQ(plain->getPixel32(99, 99), 0xFFCCCCCCu);

    // The caller's colour and size replace the defaults: 800 by 600 in 0x33EEEEEE.
    auto panel = controller->getImage("data/img/0/none.png", 0x33EEEEEE, 800, 600);
    ASSERT_EQ(panel->width(), 800);
    ASSERT_EQ(panel->height(), 600);
    EXPECT_EQ(panel->getPixel32(799, 599), 0x33EEEEEEu);
}

TEST_F(ControllerPictures, PresentFilesIgnoreTheCallersPlaceholder) {
    // A directory with a picture's name.
    std::filesystem::create_directories("folder.png");
    TempWorkDir::write("text.png", "no picture here");
    TempWorkDir::write("pic.pdat", fixtures::tinyPng());
    // The directory counts as present, so the caller's colour and size are ignored and a 100-wide
    // picture of 0xCCCCCCCC comes back.
    auto folder = controller->getImage("folder.png", 0x33EEEEEE, 800, 600);
    EXPECT_EQ(folder->width(), 100);
    EXPECT_EQ(folder->getPixel32(0, 0), 0xCCCCCCCCu);
    // A text file that cannot be decoded gives an empty 0-by-0 picture, not the placeholder.
    auto text = controller->getImage("text.png", 0x33EEEEEE, 800, 600);
    EXPECT_EQ(text->width(), 0);
    EXPECT_EQ(text->height(), 0);
    // The .pdat ending does not matter; the file's content decides.
    auto pic = controller->getImage("pic.pdat");
    EXPECT_EQ(pic->width(), 2);
    EXPECT_EQ(pic->getPixel32(1, 0), 0xFF00FF00u);
}

TEST_F(ControllerPictures, ALinkToNothingIsAMissingFile) {
    // The link points to a relative path that does not exist, so it is treated as a missing file.
    std::filesystem::create_symlink("data/img/0/none.png", "dangling.png");
    auto panel = controller->getImage("dangling.png", 0x33EEEEEE, 80, 60);
    ASSERT_EQ(panel->width(), 80);
    ASSERT_EQ(panel->height(), 60);
    EXPECT_EQ(panel->getPixel32(0, 0), 0x33EEEEEEu);
}

// Pictures are read from the game folder only: a path that leaves it, by
// being absolute or by climbing out with "..", is not read and counts as a
// missing file, with one line naming it. A link inside the folder is
// followed wherever it points.
TEST_F(ControllerPictures, PathsThatLeaveTheGameFolderAreNotRead) {
    TempWorkDir::write("outside.png", fixtures::tinyPng());
    std::filesystem::create_directories("game/data/img/0");
    TempWorkDir::write("game/data/img/0/inside.png", fixtures::tinyPng());
    const std::string outside = std::filesystem::absolute("outside.png").string();
    std::filesystem::create_symlink(outside, "game/data/img/0/link.png");
    // From here "game" is the game folder, and outside.png lies one level above it.
    std::filesystem::current_path("game");
    struct Case {
        std::string path;
        bool read;
    };
    // "../0/inside.png" climbs but stays inside the folder, so it is read. The link is read even
    // though its target lies outside, because the link itself is inside.
    for (const Case& c : {Case{"../outside.png", false}, Case{outside, false},
                          Case{"data/img/0/../../../../outside.png", false}, Case{"data/img/0/../0/inside.png", true},
                          Case{"data/img/0/link.png", true}}) {
        testing::internal::CaptureStderr();
        auto picture = controller->getImage(c.path, 0x33EEEEEE, 80, 60);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.read) {
            EXPECT_EQ(picture->width(), 2) << c.path;
            EXPECT_EQ(err, "") << c.path;
        } else {
            EXPECT_EQ(picture->width(), 80) << c.path;
            EXPECT_EQ(picture->getPixel32(0, 0), 0x33EEEEEEu) << c.path;
            EXPECT_EQ(err, "picture " + c.path + " lies outside the game folder; it is not read\n");
        }
    }
    // Back to the temporary folder for the rest of the fixture's life.
    std::filesystem::current_path("..");
}

TEST_F(ControllerPictures, SoundNamesBecomeAudioPaths) {
    std::vector<std::string> asked;
    // Records each id asked for and returns no sound.
    auto record = [&asked](const std::string& id) -> platform::SoundPtr {
        asked.push_back(id);
        return nullptr;
    };
    controller->mySe = std::make_shared<SePlayer>(record);
    controller->mySound = std::make_shared<SongPlayer>(record);
    controller->SE("goodse");
    controller->BGM("none");  // no name is special here
    EXPECT_EQ(asked, (std::vector<std::string>{"data/audio/goodse.ogg", "data/audio/none.ogg"}));
    // The song player keeps the path of the last song it was asked for.
    EXPECT_EQ(controller->mySound->soundfile, "data/audio/none.ogg");
}

TEST_F(ControllerPictures, ThePictureFolderFollowsTheSettingAtOnce) {
    controller->Setting("e", 3);
    // Only the picture folder takes the set number; the data folder stays "data/".
    EXPECT_EQ(controller->getImageDir(), "data/img/3/");
    EXPECT_EQ(controller->getDataDir(), "data/");
}

class AssemblyPictures : public ::testing::Test {
protected:
    TempWorkDir dir;
    TestGame t;
};

TEST_F(AssemblyPictures, MissingBoardAndLogPicturesGiveTheirPlaceholders) {
    // Removed from the in-memory files before boot, so both pictures are missing.
    t.files.erase("data/img/0/settingBoard.png");
    t.files.erase("data/img/0/logBack.png");
    t.boot();
    // The board's placeholder is 100 high, and the board sits that height plus 23 above the
    // bottom: 600 - 100 - 23.
    EXPECT_EQ(t.game->mySettingBoard->y(), 600 - 123);
    auto& log = *t.game->myEventLog;
    ASSERT_TRUE(log.myBackBmp && log.myBackBmp->bitmapData);
    EXPECT_EQ(log.myBackBmp->bitmapData->width(), 800);
    EXPECT_EQ(log.myBackBmp->bitmapData->height(), 600);
    // The log back is the 800-by-600 placeholder in 0x33EEEEEE.
    EXPECT_EQ(log.myBackBmp->bitmapData->getPixel32(400, 500), 0x33EEEEEEu);
}

TEST_F(AssemblyPictures, ThePictureSetBoardIsCentredOnHalfUnits) {
    t.files["data/img/0/settingImage.png"] = fixtures::solidPng(101, 10, 0xFFFFFFFF);
    t.boot();
    // A 101-wide picture is centred as (800 - 101) / 2 = 349.5, with the half kept rather than
    // rounded.
    EXPECT_DOUBLE_EQ(t.game->mySettingImageBoard->x(), 349.5);
    EXPECT_EQ(t.game->mySettingImageBoard->y(), 600 - 10 - 23);
}

}  // namespace
