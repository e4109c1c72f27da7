/*
 * Tests that FileBytes::read and SharedBytes::ofFile refuse a file before reading it when it is
 * past its kind's size limit, reports less than it holds, or is a folder or pipe. Missing files,
 * dangling links and an empty path are refused with an empty reason. readOrSay prints one stderr
 * line only for a refused file that exists. Files up to exactly the limit are read whole, and a
 * shared file holds the same bytes a read gives. Each test creates a TempWorkDir first and then
 * uses relative paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/core/FileBytes.h"
#include "support/TempWorkDir.h"

using platform::FileBytes;
using platform::FileKind;
using platform::SharedBytes;

namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that takes no room on the disk.
void sparse(const std::string& path, std::uintmax_t size) {
    TempWorkDir::write(path, "");
    // resize_file extends the empty file with zero bytes, so the file reports the full size
    // without any data being written.
    fs::resize_file(path, size);
}

// One row of the refusal table: the path to try, the kind it is read as, and a substring the
// reason must contain.
struct Refusal {
    const char* label;
    const char* path;
    FileKind kind;
    const char* why;  // what the reason says, "" for a file that is not there
};

// Each file that is there but must not be read, made in a fresh folder: its
// size is looked at before anything is read, a file of the system that says
// it is empty but never ends is read no further than one byte, and neither a
// folder nor a pipe is opened for reading.
void makeHostileFiles() {
    // Each size is one byte past its kind's limit, so only the size check can refuse it.
    sparse("huge.png", FileBytes::kPictureBytes + 1);
    sparse("huge.dat", FileBytes::kTextBytes + 1);
    sparse("huge.ogg", FileBytes::kSoundBytes + 1);
    sparse("huge.ttf", FileBytes::kFontBytes + 1);
    sparse("huge.zip", FileBytes::kBundleBytes + 1);
    fs::create_symlink("/proc/self/pagemap", "endless.png");
    fs::create_directory("folder.png");
    // An ASSERT in a void helper only returns from the helper, so the calling test goes on after a
    // failed mkfifo.
    ASSERT_EQ(::mkfifo("pipe.png", 0644), 0);
    // The link points at a file that is never made, so it is refused like a missing file, with an
    // empty reason.
    fs::create_symlink("nowhere.png", "dangling.png");
}

// A picture asked for at kPictureBytes + 1 must give a reason containing "more than the 64 MiB a
// picture may have".
const Refusal kRefusals[] = {
    {"picture past its limit", "huge.png", FileKind::Picture, "more than the 64 MiB a picture may have"},
    {"text past its limit", "huge.dat", FileKind::Text, "more than the 16 MiB a text file may have"},
    {"sound past its limit", "huge.ogg", FileKind::Sound, "more than the 64 MiB a sound may have"},
    {"font past its limit", "huge.ttf", FileKind::Font, "more than the 256 MiB a font may have"},
    {"bundle past its limit", "huge.zip", FileKind::Bundle, "more than the 256 MiB a bundle may have"},
    {"file of the system with no end", "endless.png", FileKind::Picture, "holds more than the 0 bytes its size says"},
    {"folder", "folder.png", FileKind::Picture, "it is a folder"},
    {"pipe", "pipe.png", FileKind::Picture, "it is not a regular file"},
    {"missing", "missing.png", FileKind::Picture, ""},
    {"dangling link", "dangling.png", FileKind::Picture, ""},
    {"no path", "", FileKind::Text, ""},
};

TEST(FileBytes, RefusesWhatIsNoFileOfItsKindBeforeReadingIt) {
    TempWorkDir dir;
    makeHostileFiles();
    for (const Refusal& r : kRefusals) {
        auto read = FileBytes::read(r.path, r.kind);
        auto shared = SharedBytes::ofFile(r.path, r.kind);
        ASSERT_FALSE(read) << r.label;
        ASSERT_FALSE(shared) << r.label;
        // Both reading paths are checked against the same row, so their reasons must agree.
        for (const std::string& why : {read.error(), shared.error()}) {
            // A non-empty expected reason is matched as a substring; an empty one requires the
            // reason to be exactly empty.
            if (*r.why)
                EXPECT_NE(why.find(r.why), std::string::npos) << r.label << ": " << why;
            else
                EXPECT_EQ(why, "") << r.label;
        }
    }
}

TEST(FileBytes, ARefusedFileIsNamedInOneLineAndAMissingOneIsNot) {
    TempWorkDir dir;
    sparse("huge.png", FileBytes::kPictureBytes + 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileBytes::readOrSay("huge.png", FileKind::Picture));
    EXPECT_FALSE(FileBytes::readOrSay("missing.png", FileKind::Picture));
    // 67108865 is kPictureBytes + 1 from sparse, and the missing file adds nothing to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "huge.png is not read: it is 67108865 bytes, more than the 64 MiB a picture may have\n");
}

TEST(FileBytes, AFileAtItsLimitIsReadWhole) {
    TempWorkDir dir;
    TempWorkDir::write("empty.dat", "");
    TempWorkDir::write("small.dat", "abc");
    // A file of exactly kTextBytes is at the limit, not past it, so it must be read in full.
    sparse("full.dat", FileBytes::kTextBytes);
    EXPECT_EQ(FileBytes::read("empty.dat", FileKind::Text)->size(), 0u);
    EXPECT_EQ(*FileBytes::read("small.dat", FileKind::Text), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    auto full = FileBytes::read("full.dat", FileKind::Text);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), FileBytes::kTextBytes);
}

}  // namespace

TEST(SharedBytes, AFileIsSharedWithTheSameBytesAReadGives) {
    TempWorkDir dir;
    // The length-taking constructor keeps the embedded NUL, which a plain literal would stop at;
    // the text is 70009 bytes.
    const std::string text = std::string("font\0data", 9) + std::string(70000, 'x');
    TempWorkDir::write("a.ttf", text);
    auto mapped = SharedBytes::ofFile("a.ttf");
    ASSERT_TRUE(mapped);
    auto read = FileBytes::read("a.ttf", FileKind::Font);
    ASSERT_TRUE(read);
    ASSERT_EQ((*mapped)->size(), read->size());
    EXPECT_EQ((*mapped)->copy(), *read);
}

TEST(SharedBytes, WhatIsNotAReadableFileGivesNothingAndAnEmptyFileNoBytes) {
    TempWorkDir dir;
    std::filesystem::create_directory("folder");
    TempWorkDir::write("empty.ttf", "");
    // A missing file, a folder and an empty path each give no value.
    for (const char* path : {"missing.ttf", "folder", ""}) EXPECT_FALSE(SharedBytes::ofFile(path)) << path;
    auto empty = SharedBytes::ofFile("empty.ttf");
    ASSERT_TRUE(empty);
    // An empty file gives a held object with no bytes, not a refusal.
    EXPECT_TRUE((*empty)->empty());
}

TEST(SharedBytes, HeldBytesStayWhileShared) {
    auto held = SharedBytes::of({1, 2, 3});
    // Copying the handle shares the bytes, so resetting the original leaves them reachable through
    // the copy.
    auto other = held;
    held.reset();
    ASSERT_EQ(other->size(), 3u);
    EXPECT_EQ(other->data()[2], 3);
    std::uint8_t last = 0;
    // Five bytes are asked for at offset 2 but only one remains, so readAt copies one byte and
    // returns 1.
    EXPECT_EQ(other->readAt(2, &last, 5), 1u);
    EXPECT_EQ(last, 3);
}
