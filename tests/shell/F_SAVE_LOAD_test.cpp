#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "F_SAVE_LOAD.h"
#include "TempWorkDir.h"
#include "TinyPng.h"

namespace fs = std::filesystem;

namespace {

class SaveFiles : public ::testing::Test {
protected:
    TempWorkDir dir;
};

TEST_F(SaveFiles, SaveCreatesTheFolderAndWritesExactBytes) {
    F_SAVE_LOAD::Save("SettingSave", R"({"textSpeed":3,"sound":4,"e":0})");
    EXPECT_TRUE(fs::is_directory("Save"));
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), R"({"textSpeed":3,"sound":4,"e":0})");
    EXPECT_EQ(F_SAVE_LOAD::Load("SettingSave"), R"({"textSpeed":3,"sound":4,"e":0})");
}

TEST_F(SaveFiles, SaveReplacesEarlierContentAndLeavesNoTemporaryFile) {
    F_SAVE_LOAD::Save("SettingSave", "a much longer first content");
    F_SAVE_LOAD::Save("SettingSave", "short");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "short");
    int entries = 0;
    for (auto& e : fs::directory_iterator("Save")) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST_F(SaveFiles, LoadOfAMissingOrUnreadableFileIsEmpty) {
    EXPECT_EQ(F_SAVE_LOAD::Load("SettingSave"), "");
    fs::create_directories("Save/SettingSave.dat");
    EXPECT_EQ(F_SAVE_LOAD::Load("SettingSave"), "");
}

TEST_F(SaveFiles, AFileNamedSaveIsMovedAsideToSaveUnderscore) {
    TempWorkDir::write("Save", "precious");
    F_SAVE_LOAD::Save("SettingSave", "{}");
    EXPECT_EQ(TempWorkDir::read("Save_"), "precious");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "{}");
}

TEST_F(SaveFiles, AnExistingSaveUnderscoreIsNeverOverwritten) {
    TempWorkDir::write("Save", "in the way");
    TempWorkDir::write("Save_", "older");
    EXPECT_THROW(F_SAVE_LOAD::Save("SettingSave", "{}"), std::runtime_error);
    EXPECT_EQ(TempWorkDir::read("Save"), "in the way");
    EXPECT_EQ(TempWorkDir::read("Save_"), "older");
}

TEST_F(SaveFiles, AFailedWriteIsDroppedSilently) {
    fs::create_directories("Save/SettingSave.dat/inside");  // a folder where the file should go
    EXPECT_NO_THROW(F_SAVE_LOAD::Save("SettingSave", "{}"));
    EXPECT_TRUE(fs::is_directory("Save/SettingSave.dat"));
}

TEST_F(SaveFiles, CheckDir2Make4pathMakesEveryFolderButNotAFileName) {
    F_SAVE_LOAD::CheckDir2Make4path("a/b/");
    EXPECT_TRUE(fs::is_directory("a/b"));
    F_SAVE_LOAD::CheckDir2Make4path("c/file.txt");
    EXPECT_TRUE(fs::is_directory("c"));
    EXPECT_FALSE(fs::exists("c/file.txt"));
}

TEST_F(SaveFiles, CheckFileCountsFolders) {
    fs::create_directories("folder");
    TempWorkDir::write("file", "x");
    EXPECT_TRUE(F_SAVE_LOAD::CheckFile("folder"));
    EXPECT_TRUE(F_SAVE_LOAD::CheckFile("file"));
    EXPECT_FALSE(F_SAVE_LOAD::CheckFile("missing"));
    fs::create_symlink("folder", "to_folder");
    fs::create_symlink("missing", "dangling");
    EXPECT_TRUE(F_SAVE_LOAD::CheckFile("to_folder"));
    EXPECT_FALSE(F_SAVE_LOAD::CheckFile("dangling")) << "a link counts by what it points at";
}

class PictureFiles : public ::testing::Test {
protected:
    TempWorkDir dir;
};

TEST_F(PictureFiles, DecodesByContentWhateverTheExtension) {
    TempWorkDir::write("pic.png", tinyPng());
    TempWorkDir::write("pic.pdat", tinyPng());
    for (const char* path : {"pic.png", "pic.pdat"}) {
        auto bmp = F_SAVE_LOAD::getImage(path);
        ASSERT_EQ(bmp->width(), 2) << path;
        ASSERT_EQ(bmp->height(), 1) << path;
        EXPECT_EQ(bmp->getPixel32(0, 0), 0x80FF0000u) << path;
        EXPECT_EQ(bmp->getPixel32(1, 0), 0xFF00FF00u) << path;
    }
}

TEST_F(PictureFiles, EveryCallGivesAnIndependentBitmap) {
    TempWorkDir::write("pic.png", tinyPng());
    auto a = F_SAVE_LOAD::getImage("pic.png");
    auto b = F_SAVE_LOAD::getImage("pic.png");
    a->setPixel32(0, 0, 0);
    EXPECT_EQ(b->getPixel32(0, 0), 0x80FF0000u);
}

TEST_F(PictureFiles, AFolderIsUnreadableAndGivesTheGreyPlaceholder) {
    fs::create_directories("pic.png");
    auto bmp = F_SAVE_LOAD::getImage("pic.png");
    ASSERT_EQ(bmp->width(), 100);
    ASSERT_EQ(bmp->height(), 100);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{99, 99}, std::pair{50, 20}})
        EXPECT_EQ(bmp->getPixel32(x, y), 0xCCCCCCCCu);
}

TEST_F(PictureFiles, AFileWithoutReadPermissionGivesTheGreyPlaceholder) {
    TempWorkDir::write("pic.png", tinyPng());
    ::chmod("pic.png", 0);
    if (::access("pic.png", R_OK) == 0) GTEST_SKIP() << "running as a user who can read anything";
    auto bmp = F_SAVE_LOAD::getImage("pic.png");
    EXPECT_EQ(bmp->width(), 100);
    EXPECT_EQ(bmp->getPixel32(0, 0), 0xCCCCCCCCu);
}

TEST_F(PictureFiles, ATextFileGivesAnEmptyBitmap) {
    TempWorkDir::write("pic.png", "this is not a picture");
    auto bmp = F_SAVE_LOAD::getImage("pic.png");
    EXPECT_EQ(bmp->width(), 0);
    EXPECT_EQ(bmp->height(), 0);
}

}  // namespace
