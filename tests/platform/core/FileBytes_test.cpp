#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/FileBytes.h"
#include "support/TempWorkDir.h"

using platform::FileBytes;
using platform::SharedBytes;

TEST(SharedBytes, AFileIsSharedWithTheSameBytesAReadGives) {
    TempWorkDir dir;
    const std::string text = std::string("font\0data", 9) + std::string(70000, 'x');
    TempWorkDir::write("a.ttf", text);
    auto mapped = SharedBytes::ofFile("a.ttf");
    ASSERT_TRUE(mapped);
    auto read = FileBytes::read("a.ttf");
    ASSERT_TRUE(read);
    ASSERT_EQ(mapped->size(), read->size());
    EXPECT_TRUE(std::equal(read->begin(), read->end(), mapped->data()));
}

TEST(SharedBytes, WhatIsNotAReadableFileGivesNothingAndAnEmptyFileNoBytes) {
    TempWorkDir dir;
    std::filesystem::create_directory("folder");
    TempWorkDir::write("empty.ttf", "");
    for (const char* path : {"missing.ttf", "folder", ""}) EXPECT_FALSE(SharedBytes::ofFile(path)) << path;
    auto empty = SharedBytes::ofFile("empty.ttf");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(SharedBytes, HeldBytesStayWhileShared) {
    auto held = SharedBytes::of({1, 2, 3});
    auto other = held;
    held.reset();
    ASSERT_EQ(other->size(), 3u);
    EXPECT_EQ(other->data()[2], 3);
}
