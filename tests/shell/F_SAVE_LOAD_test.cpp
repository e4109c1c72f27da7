/*
 * Checks the save-file and picture functions of F_SAVE_LOAD with gtest, each test inside a
 * TempWorkDir so relative paths such as Save/SettingSave.dat land in a scratch folder. Save and
 * Load pass text through Save/<name>.dat. Read reports Missing, Read or Unreadable with a reason,
 * KeepAside moves a file to a numbered .bad name, and RemoveStaleTemporaries clears what a killed
 * writer left. Failing writes come from swapping the global F_SAVE_LOAD::writeCall and putting it
 * back, and forked children run Save with their own writeCall. getImage is checked for sizes,
 * pixels and the single stderr line it prints on failure.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/F_SAVE_LOAD.h"
#include "support/AnotherUser.h"
#include "support/TempWorkDir.h"
#include "support/PictureFixtures.h"

namespace fs = std::filesystem;

namespace {

// The fixture's TempWorkDir gives every test its own folder, so the relative paths each test
// writes never meet another test's files.
class SaveFiles : public ::testing::Test {
protected:
    TempWorkDir dir;
};

TEST_F(SaveFiles, SaveCreatesTheFolderAndWritesExactBytes) {
    // The JSON is passed as plain text: the Save folder must be created on demand and the file
    // must hold exactly these bytes, with nothing added.
    F_SAVE_LOAD::Save("SettingSave", R"({"textSpeed":3,"sound":4,"e":0})");
    EXPECT_TRUE(fs::is_directory("Save"));
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), R"({"textSpeed":3,"sound":4,"e":0})");
    EXPECT_EQ(F_SAVE_LOAD::Load("SettingSave"), R"({"textSpeed":3,"sound":4,"e":0})");
}

TEST_F(SaveFiles, SaveReplacesEarlierContentAndLeavesNoTemporaryFile) {
    // The longer text goes first so that a save which overwrote in place without truncating would
    // leave a tail after "short".
    F_SAVE_LOAD::Save("SettingSave", "a much longer first content");
    F_SAVE_LOAD::Save("SettingSave", "short");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "short");
    int entries = 0;
    // Only regular files are counted, so a count of one means no temporary file survived beside
    // SettingSave.dat.
    for (auto& e : fs::directory_iterator("Save")) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST_F(SaveFiles, LoadOfAMissingOrUnreadableFileIsEmpty) {
    EXPECT_EQ(F_SAVE_LOAD::Load("SettingSave"), "");
    // A folder at the file's path cannot be read as a file; Load still returns the empty string
    // instead of throwing.
    fs::create_directories("Save/SettingSave.dat");
    EXPECT_EQ(F_SAVE_LOAD::Load("SettingSave"), "");
}

TEST_F(SaveFiles, AFileNamedSaveIsMovedAsideToSaveUnderscoreAndSaysSo) {
    // A plain file named Save blocks the folder; Save renames it to Save_ and reports that in this
    // exact stderr line.
    TempWorkDir::write("Save", "precious");
    testing::internal::CaptureStderr();
    F_SAVE_LOAD::Save("SettingSave", "{}");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TempWorkDir::read("Save_"), "precious");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "{}");
    EXPECT_EQ(err, "file Save stood where a folder of that name is made; it is kept as Save_\n");
}

TEST_F(SaveFiles, AnExistingSaveUnderscoreIsNeverOverwritten) {
    TempWorkDir::write("Save", "in the way");
    TempWorkDir::write("Save_", "older");
    // When Save_ is taken too, Save throws runtime_error instead of overwriting it, and both files
    // keep their content.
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
    // Label passed to SCOPED_TRACE, so a failure names its case.
    const char* what;
    bool (*arrange)();  // false: this machine cannot set the case up
    ssize_t (*write)(int, const void*, std::size_t);  // null: the system's own
    bool keepsEarlierFile;  // the folder and file are ordinary, so an earlier file can be checked
};

// Counts calls to the replacement write functions; zeroed before each case so the test can check
// that Save asks at most twice.
int writeCalls = 0;

// Fails every call with ENOSPC, so Save gets -1 on its first write.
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
    // Only the first call writes, at most 5 bytes, through the real write; for the 31-byte
    // settings text that is 5 bytes in, and each later call returns 0.
    return writeCalls == 1 ? ::write(fd, data, size < 5 ? size : 5) : 0;
}

// Puts an earlier settings file in place, so the case can check that a failed save leaves it as it
// was.
bool earlierFile() {
    TempWorkDir::write("Save/SettingSave.dat", "earlier");
    return true;
}

// Run in order by the test below: the first two cases break the path itself, and the last three
// swap in a failing write over an earlier file.
const FailingWrite kFailingWrites[] = {
    {"the settings file is a folder", [] { return fs::create_directories("Save/SettingSave.dat/inside"); }, nullptr,
     false},
    // A folder no one can create files in, not even root.
    {"Save leads to a folder that takes no file",
     [] {
         // The case is skipped where /proc/self is not a directory.
         if (!fs::is_directory("/proc/self")) return false;
         // Save becomes a link to /proc, so the settings file and any temporary file would have to
         // be created there.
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
        // A case this machine cannot set up is skipped, not failed.
        if (!c.arrange()) continue;
        writeCalls = 0;
        // The system write is saved here and put back right after Save, before the checks, so
        // later cases and tests use the real call.
        auto* systemWrite = F_SAVE_LOAD::writeCall;
        // A case whose write is null keeps the system's call.
        if (c.write) F_SAVE_LOAD::writeCall = c.write;
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(F_SAVE_LOAD::Save("SettingSave", R"({"textSpeed":3,"sound":4,"e":0})"));
        const std::string said = testing::internal::GetCapturedStderr();
        F_SAVE_LOAD::writeCall = systemWrite;

        // Exactly one newline: the failure is reported once, on one line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("Save/SettingSave.dat"), std::string::npos) << said;
        if (c.write) {
            // For takesFiveBytesThenNothing this allows the 5-byte write plus the call that
            // returns 0; diskFull and takesNothing should be asked once.
            EXPECT_LE(writeCalls, 2) << "a write that fails or takes nothing is not asked again";
        }
        if (c.keepsEarlierFile) {
            EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "earlier");
            int entries = 0;
            // Every entry other than SettingSave.dat is counted, folders included, so any leftover
            // temporary name shows up.
            for (auto& e : fs::directory_iterator("Save")) entries += e.path().filename() != "SettingSave.dat";
            EXPECT_EQ(entries, 0) << "no temporary file is left";
        }
        if (fs::is_symlink("Save")) fs::remove("Save");  // the clean-up must not touch what it leads to
    }
}

TEST_F(SaveFiles, ASuccessfulWriteSaysNothingAndFollowsNoLinkPlantedInSave) {
    // Where a writer with a fixed temporary name would write through a link.
    fs::create_directories("Save");
    // The link leads out of Save to victim; opening this name for writing would change victim
    // instead of SettingSave.dat.
    fs::create_symlink("../victim", "Save/SettingSave.dat.tmp");
    TempWorkDir::write("victim", "untouched");
    // A umask of 022 makes the resulting mode independent of the runner's own mask; the old mask
    // is restored after Save.
    const mode_t mask = ::umask(022);
    testing::internal::CaptureStderr();
    F_SAVE_LOAD::Save("SettingSave", R"({"textSpeed":3,"sound":4,"e":0})");
    // A successful save writes nothing to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ::umask(mask);
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), R"({"textSpeed":3,"sound":4,"e":0})");
    EXPECT_EQ(TempWorkDir::read("victim"), "untouched");
    struct stat st {};
    ASSERT_EQ(::stat("Save/SettingSave.dat", &st), 0);
    // Only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// What Read finds, for every way a settings file can be there or not.
TEST_F(SaveFiles, ReadTellsAMissingFileFromOneThatCannotBeRead) {
    using State = F_SAVE_LOAD::SaveFile::State;
    // One row per way the file can stand: the setup, the State that Read must report, and the
    // content or reason fragment to look for.
    struct Case {
        const char* what;
        void (*arrange)();
        State state;
        const char* text;  // Read: the content; Unreadable: part of the reason
    };
    const Case cases[] = {
        {"no folder", [] {}, State::Missing, ""},
        {"no file", [] { fs::create_directories("Save"); }, State::Missing, ""},
        {"a file named Save", [] { TempWorkDir::write("Save", "x"); }, State::Missing, ""},
        {"an empty file", [] { TempWorkDir::write("Save/SettingSave.dat", ""); }, State::Read, ""},
        {"a file", [] { TempWorkDir::write("Save/SettingSave.dat", "{\"e\":1}"); }, State::Read, "{\"e\":1}"},
        {"a folder", [] { fs::create_directories("Save/SettingSave.dat"); }, State::Unreadable, "a folder"},
        {"a link to nothing",
         [] {
             // The link's target gone does not exist, which Read must report as Unreadable rather
             // than Missing.
             fs::create_directories("Save");
             fs::create_symlink("gone", "Save/SettingSave.dat");
         },
         State::Unreadable, "a link to nothing"},
        // Nobody writes to it: a read that waited would never end.
        {"a pipe",
         [] {
             fs::create_directories("Save");
             ::mkfifo("Save/SettingSave.dat", 0644);
         },
         State::Unreadable, "not a file"},
        {"a file past the limit",
         [] { TempWorkDir::write("Save/SettingSave.dat", std::string(F_SAVE_LOAD::kMaxSaveBytes + 1, ' ')); },
         State::Unreadable, "larger than"},
    };
    // Each row runs in its own TempWorkDir, so no row's files reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir work;
        c.arrange();
        const F_SAVE_LOAD::SaveFile file = F_SAVE_LOAD::Read("SettingSave");
        EXPECT_EQ(file.state, c.state);
        if (c.state == State::Unreadable)
            EXPECT_NE(file.why.find(c.text), std::string::npos) << file.why;
        else
            EXPECT_EQ(file.text, c.text);
    }
}

TEST_F(SaveFiles, AFileOfAnotherUserCannotBeRead) {
    TempWorkDir::write("Save/SettingSave.dat", "{}");
    ::chmod("Save/SettingSave.dat", 0);
    AnotherUser other;
    // If AnotherUser::canRead can still read the mode-0 file, there is nothing to test here and
    // the case is skipped.
    if (AnotherUser::canRead("Save/SettingSave.dat")) GTEST_SKIP() << "no way to be another user here";
    const F_SAVE_LOAD::SaveFile file = F_SAVE_LOAD::Read("SettingSave");
    EXPECT_EQ(file.state, F_SAVE_LOAD::SaveFile::State::Unreadable);
    // The reason must equal strerror(EACCES) exactly.
    EXPECT_EQ(file.why, std::strerror(EACCES));
}

TEST_F(SaveFiles, KeepAsideNeverReplacesAFileKeptBefore) {
    std::string why;
    // SettingSave.dat.1 does not have the .bad form, so KeepAside must leave it alone.
    TempWorkDir::write("Save/SettingSave.dat.1", "not one of ours");
    for (const std::string content : {"first", "second", "third"}) {
        TempWorkDir::write("Save/SettingSave.dat", content);
        // KeepAside renames the file and returns the new path: .bad the first time, then .bad.1
        // and .bad.2 as the earlier names are taken.
        const std::string aside = F_SAVE_LOAD::KeepAside("SettingSave", why);
        EXPECT_EQ(TempWorkDir::read(aside), content) << aside;
        EXPECT_FALSE(fs::exists("Save/SettingSave.dat"));
    }
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat.bad"), "first");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat.bad.1"), "second");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat.bad.2"), "third");
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat.1"), "not one of ours");
    // A folder in the file's place goes aside the same way.
    fs::create_directories("Save/SettingSave.dat/inside");
    // .bad through .bad.2 are taken, so the folder goes to .bad.3 with its contents.
    EXPECT_EQ(F_SAVE_LOAD::KeepAside("SettingSave", why), "Save/SettingSave.dat.bad.3");
    EXPECT_TRUE(fs::is_directory("Save/SettingSave.dat.bad.3/inside"));
    // Nothing to move: no name, and the reason.
    EXPECT_EQ(F_SAVE_LOAD::KeepAside("SettingSave", why), "");
    EXPECT_EQ(why, std::strerror(ENOENT));
}

// A settings write in a child process, whose write call is `write`.
pid_t saveInChild(ssize_t (*write)(int, const void*, std::size_t)) {
    const pid_t pid = ::fork();
    // Child branch: the writeCall change lives only in the child's copy of memory, so the parent
    // keeps the system write.
    if (pid == 0) {
        F_SAVE_LOAD::writeCall = write;
        F_SAVE_LOAD::Save("SettingSave", "{\"sound\":1}");
        ::_exit(0);
    }
    // The parent receives the child's pid and must waitpid it.
    return pid;
}

// Names in Save, sorted so that two listings compare equal whatever order the directory gives.
std::vector<std::string> saveFolder() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("Save")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Pipes for the write-at-work test: the child sends a byte on fromChild once the data is written,
// then waits for a byte on toChild before its write call returns.
int toChild[2], fromChild[2];

TEST_F(SaveFiles, TheTemporaryFileOfAStoppedWriteGoesAndNothingElse) {
    TempWorkDir::write("Save/SettingSave.dat", "earlier");
    TempWorkDir::write("outside", "untouched");
    // Files that only look like the writer's.
    const std::vector<std::string> others = {
        "Other.dat.AbCd1234.tmp", "SettingSave.dat.AbCd1234", "SettingSave.dat.AbCd123.tmp",
        "SettingSave.dat.AbCd-234.tmp", "SettingSave.dat.backup01", "SettingSave.dat.bad",
        "SettingSave.datX1234567.tmp", "SettingSave.datX12345678.tmp", "SettingSave.dat.AbCd12345.tmp",
    };
    // Names close to the writer's temporary names but not matching them; RemoveStaleTemporaries
    // must keep each of these files.
    for (const std::string& name : others) TempWorkDir::write("Save/" + name, "a file of someone else");
    // A folder and a link with temporary-looking names must stay too, and the link's target,
    // outside, must keep its content.
    fs::create_directories("Save/SettingSave.dat.Folder12.tmp");
    fs::create_symlink("../outside", "Save/SettingSave.dat.Link1234.tmp");
    // Listing before the killed write; after clean-up the folder must match it exactly.
    const std::vector<std::string> before = saveFolder();

    // Killed between writing the temporary file and renaming it.
    const pid_t killed = saveInChild([](int fd, const void* data, std::size_t size) -> ssize_t {
        // SIGKILL comes right after the data is written, so the save never gets past its write and
        // the temporary file stays.
        const ssize_t n = ::write(fd, data, size);
        ::raise(SIGKILL);
        return n;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    // The child must have died by a signal, not exited.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Exactly one new entry: the temporary file of the killed write.
    ASSERT_EQ(saveFolder().size(), before.size() + 1) << "the stopped write left its temporary file";

    // Removes only that entry; earlier and outside keep their content.
    F_SAVE_LOAD::RemoveStaleTemporaries("SettingSave");
    EXPECT_EQ(saveFolder(), before);
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "earlier");
    EXPECT_EQ(TempWorkDir::read("outside"), "untouched");
}

TEST_F(SaveFiles, TheTemporaryFileOfAWriteAtWorkStays) {
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    // Stops after writing until the test lets it go on.
    const pid_t writer = saveInChild([](int fd, const void* data, std::size_t size) -> ssize_t {
        const ssize_t n = ::write(fd, data, size);
        char c = 0;
        // A failure on either pipe ends the child with status 1, which the exit check below would
        // catch.
        if (::write(fromChild[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(1);
        return n;
    });
    char c = 0;
    // Blocks until the child has written its temporary file.
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
    // No earlier settings file was made, so the only entry is the writer's temporary file.
    ASSERT_EQ(saveFolder().size(), 1u);

    // The writer is still alive, so its temporary file must stay.
    F_SAVE_LOAD::RemoveStaleTemporaries("SettingSave");
    EXPECT_EQ(saveFolder().size(), 1u);

    // Lets the child finish; its save must leave only SettingSave.dat with the new content.
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(saveFolder(), std::vector<std::string>{"SettingSave.dat"});
    EXPECT_EQ(TempWorkDir::read("Save/SettingSave.dat"), "{\"sound\":1}");
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
}

TEST_F(SaveFiles, CheckDir2Make4pathMakesEveryFolderButNotAFileName) {
    // A trailing slash makes the last part a folder.
    F_SAVE_LOAD::CheckDir2Make4path("a/b/");
    EXPECT_TRUE(fs::is_directory("a/b"));
    // Without a trailing slash the last part is a file name: only c is made.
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
    // A link counts by its target: to_folder counts, dangling does not.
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
    TempWorkDir::write("pic.png", fixtures::tinyPng());
    TempWorkDir::write("pic.pdat", fixtures::tinyPng());
    // Both names hold the same PNG bytes and must give the same 2x1 pixels, so the extension plays
    // no part.
    for (const char* path : {"pic.png", "pic.pdat"}) {
        auto bmp = F_SAVE_LOAD::getImage(path);
        ASSERT_EQ(bmp->width(), 2) << path;
        ASSERT_EQ(bmp->height(), 1) << path;
        EXPECT_EQ(bmp->getPixel32(0, 0), 0x80FF0000u) << path;
        EXPECT_EQ(bmp->getPixel32(1, 0), 0xFF00FF00u) << path;
    }
}

TEST_F(PictureFiles, EveryCallGivesAnIndependentBitmap) {
    TempWorkDir::write("pic.png", fixtures::tinyPng());
    auto a = F_SAVE_LOAD::getImage("pic.png");
    auto b = F_SAVE_LOAD::getImage("pic.png");
    // Changing a must leave b as decoded, so getImage does not hand out one shared bitmap per
    // path.
    a->setPixel32(0, 0, 0);
    EXPECT_EQ(b->getPixel32(0, 0), 0x80FF0000u);
}

TEST_F(PictureFiles, AFolderIsUnreadableAndGivesTheGreyPlaceholder) {
    // A folder under a picture's name cannot be read: getImage prints one stderr line naming it
    // and returns a 100x100 bitmap filled with 0xCCCCCCCC.
    fs::create_directories("pic.png");
    testing::internal::CaptureStderr();
    auto bmp = F_SAVE_LOAD::getImage("pic.png");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("picture pic.png "), std::string::npos) << err;
    ASSERT_EQ(bmp->width(), 100);
    ASSERT_EQ(bmp->height(), 100);
    // Two corners and an inner point sample the fill.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{99, 99}, std::pair{50, 20}})
        EXPECT_EQ(bmp->getPixel32(x, y), 0xCCCCCCCCu);
}

TEST_F(PictureFiles, AFileWithoutReadPermissionGivesTheGreyPlaceholder) {
    TempWorkDir::write("pic.png", fixtures::tinyPng());
    ::chmod("pic.png", 0);
    // Where mode 0 does not stop reading, the case is skipped.
    if (::access("pic.png", R_OK) == 0) GTEST_SKIP() << "running as a user who can read anything";
    auto bmp = F_SAVE_LOAD::getImage("pic.png");
    EXPECT_EQ(bmp->width(), 100);
    EXPECT_EQ(bmp->getPixel32(0, 0), 0xCCCCCCCCu);
}

TEST_F(PictureFiles, ATextFileGivesAnEmptyBitmap) {
    // A readable file that holds no picture gives a 0x0 bitmap, not the 100x100 fill of the
    // unreadable cases.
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
    // A width of 0 marks a case expected to give an empty picture and one stderr line.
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
    // Every case is written to the same nested path; TempWorkDir::write makes its folders.
    TempWorkDir::write("data/img/0/stage_back.png", std::string(c.bytes.begin(), c.bytes.end()));
    testing::internal::CaptureStderr();
    auto bmp = F_SAVE_LOAD::getImage("data/img/0/stage_back.png");
    const std::string err = testing::internal::GetCapturedStderr();
    // getImage must return a bitmap even when decoding fails.
    ASSERT_TRUE(bmp);
    ASSERT_EQ(bmp->width(), c.width);
    ASSERT_EQ(bmp->height(), c.height);
    // rfind at position 0 checks that the line begins with "picture", then the path.
    if (c.width == 0) {
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("picture data/img/0/stage_back.png ", 0), 0u) << err;
        return;
    }
    EXPECT_EQ(err, "");
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const std::uint32_t p = bmp->getPixel32(x, y);
            // Opaque means the top byte is 0xFF.
            ASSERT_EQ(p >> 24, 0xFFu) << std::hex << p;
            // Each channel must be within 3 of the expected colour.
            for (int shift : {16, 8, 0})
                ASSERT_NEAR(int(p >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 3) << std::hex << p;
        }
}

using fixtures::jpegOf;
// A 16x16 noise JPEG whose first two thirds make the cut-short case.
const fixtures::Bytes kJpeg = jpegOf({16, 16, JCS_RGB, JCS_YCbCr, false, fixtures::noise(16 * 16 * 3)});

// Names come from each case's name field. The huge sizes, the TGA and the cut-short JPEG expect an
// empty picture, while both CMYK JPEGs, the Adobe one holding each channel as 255 minus the plain
// one's value, must come out as the same opaque 0xCC2952.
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
