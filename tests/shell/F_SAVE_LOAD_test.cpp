#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "F_SAVE_LOAD.h"
#include "support/TempWorkDir.h"
#include "support/TinyPng.h"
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

// Every way the settings write can fail: each leaves the earlier file (when
// there can be one) and no temporary file, throws nothing, and says so in
// exactly one line on standard error that names the file. Tests run as root,
// whom permissions do not stop, so the failures come from what stands in the
// way or from a write call put in place of the system's.
struct FailingWrite {
    const char* what;
    bool (*arrange)();  // false: this machine cannot set the case up
    ssize_t (*write)(int, const void*, std::size_t);  // null: the system's own
    bool keepsEarlierFile;  // the folder and file are ordinary, so an earlier file can be checked
};

int writeCalls = 0;

ssize_t diskFull(int, const void*, std::size_t) {
    ++writeCalls;
    errno = ENOSPC;
    return -1;
}

// Takes nothing, ever; gives up after many calls so that a writer that keeps
// asking fails the test instead of hanging it.
ssize_t takesNothing(int, const void*, std::size_t) {
    if (++writeCalls > 1000) {
        errno = EIO;
        return -1;
    }
    return 0;
}

ssize_t takesFiveBytesThenNothing(int fd, const void* data, std::size_t size) {
    if (++writeCalls > 1000) {
        errno = EIO;
        return -1;
    }
    return writeCalls == 1 ? ::write(fd, data, size < 5 ? size : 5) : 0;
}

bool earlierFile() {
    TempWorkDir::write("Save/SettingSave.dat", "earlier");
    return true;
}

const FailingWrite kFailingWrites[] = {
    {"the settings file is a folder", [] { return fs::create_directories("Save/SettingSave.dat/inside"); }, nullptr,
     false},
    // A folder no one can create files in, not even root.
    {"Save leads to a folder that takes no file",
     [] {
         if (!fs::is_directory("/proc/self")) return false;
         fs::create_directory_symlink("/proc", "Save");
         return true;
     },
     nullptr, false},
    {"the disk is full", earlierFile, diskFull, true},
    {"the write takes nothing", earlierFile, takesNothing, true},
    {"the write stops part-way", earlierFile, takesFiveBytesThenNothing, true},
};

TEST_F(SaveFiles, AFailedWriteSaysSoOnceAndLeavesTheEarlierFile) {
    for (const FailingWrite& c : kFailingWrites) {
        SCOPED_TRACE(c.what);
        TempWorkDir work;  // a fresh folder per case
        if (!c.arrange()) continue;
        writeCalls = 0;
        auto* systemWrite = F_SAVE_LOAD::writeCall;
        if (c.write) F_SAVE_LOAD::writeCall = c.write;
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(F_SAVE_LOAD::Save("SettingSave", R"({"textSpeed":3,"sound":4,"e":0})"));
        const std::string said = testing::internal::GetCapturedStderr();
        F_SAVE_LOAD::writeCall = systemWrite;

        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("Save/SettingSave.dat"), std::string::npos) << said;
        if (c.write) {
            EXPECT_LE(writeCalls, 2) << "a write that fails or takes nothing is not asked again";
        }
        if (c.keepsEarlierFile) {
            EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "earlier");
            int entries = 0;
            for (auto& e : fs::directory_iterator("Save")) entries += e.path().filename() != "SettingSave.dat";
            EXPECT_EQ(entries, 0) << "no temporary file is left";
        }
        if (fs::is_symlink("Save")) fs::remove("Save");  // the clean-up must not touch what it leads to
    }
}

TEST_F(SaveFiles, ASuccessfulWriteSaysNothingAndFollowsNoLinkPlantedInSave) {
    // Where a writer with a fixed temporary name would write through a link.
    fs::create_directories("Save");
    fs::create_symlink("../victim", "Save/SettingSave.dat.tmp");
    TempWorkDir::write("victim", "untouched");
    const mode_t mask = ::umask(022);
    testing::internal::CaptureStderr();
    F_SAVE_LOAD::Save("SettingSave", R"({"textSpeed":3,"sound":4,"e":0})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ::umask(mask);
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), R"({"textSpeed":3,"sound":4,"e":0})");
    EXPECT_EQ(TempWorkDir::read("victim"), "untouched");
    struct stat st {};
    ASSERT_EQ(::stat("Save/SettingSave.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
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
