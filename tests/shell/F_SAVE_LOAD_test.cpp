#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "F_SAVE_LOAD.h"
#include "TempWorkDir.h"
#include "TinyPng.h"
#include "support/PictureFixtures.h"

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
    testing::internal::CaptureStderr();
    auto bmp = F_SAVE_LOAD::getImage("pic.png");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("picture pic.png "), std::string::npos) << err;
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

// Picture files as testers and other programs leave them, and what getImage
// makes of each: an empty picture with one line on standard error naming the
// file, or the picture itself, in opaque RGB, without a word.
struct PictureCase {
    const char* name;
    fixtures::Bytes bytes;
    int width = 0;
    int height = 0;
    std::uint32_t rgb = 0;  // every pixel's colour, give or take a little
};

class PictureOutcomes : public testing::TestWithParam<PictureCase> {
protected:
    TempWorkDir dir;
};

TEST_P(PictureOutcomes, AnEmptyPictureWithOneLineOrTheRightColours) {
    const PictureCase& c = GetParam();
    TempWorkDir::write("data/img/0/stage_back.png", std::string(c.bytes.begin(), c.bytes.end()));
    testing::internal::CaptureStderr();
    auto bmp = F_SAVE_LOAD::getImage("data/img/0/stage_back.png");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bmp);
    ASSERT_EQ(bmp->width(), c.width);
    ASSERT_EQ(bmp->height(), c.height);
    if (c.width == 0) {
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("picture data/img/0/stage_back.png ", 0), 0u) << err;
        return;
    }
    EXPECT_EQ(err, "");
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const std::uint32_t p = bmp->getPixel32(x, y);
            ASSERT_EQ(p >> 24, 0xFFu) << std::hex << p;
            for (int shift : {16, 8, 0})
                ASSERT_NEAR(int(p >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 3) << std::hex << p;
        }
}

using fixtures::jpegOf;
const fixtures::Bytes kJpeg = jpegOf({16, 16, JCS_RGB, JCS_YCbCr, false, fixtures::noise(16 * 16 * 3)});

INSTANTIATE_TEST_SUITE_P(
    PictureFiles, PictureOutcomes,
    testing::Values(PictureCase{"SvgDeclaringAHugePicture", fixtures::svgOf(23200, 23200)},
                    PictureCase{"PnmDeclaringAHugePicture", fixtures::pnmOf(30000, 30000)},
                    PictureCase{"XpmDeclaringAHugePicture", fixtures::xpmOf(15000, 15000)},
                    PictureCase{"Tga", fixtures::tgaOf(2, 2)},
                    PictureCase{"PngDeclaringAHugePicture", fixtures::pngDeclaring(100000, 100000)},
                    PictureCase{"JpegCutShort", fixtures::Bytes(kJpeg.begin(), kJpeg.begin() + kJpeg.size() * 2 / 3)},
                    PictureCase{"JpegInCmyk",
                                jpegOf({4, 3, JCS_CMYK, JCS_CMYK, false, fixtures::flat(12, {0, 204, 153, 51})}), 4, 3,
                                0xCC2952},
                    PictureCase{"JpegInAdobeCmyk",
                                jpegOf({4, 3, JCS_CMYK, JCS_CMYK, true, fixtures::flat(12, {255, 51, 102, 204})}), 4, 3,
                                0xCC2952}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
