#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/app/System.h"
#include "platform/core/Runtime.h"

namespace {

using platform::Runtime;
using platform::System;

// Entries live on the runtime they were recorded on, so a test's fresh
// runtime never finds (or calls into) one left by an earlier game.
TEST(SystemEntryPoints, BelongToTheRuntimeTheyWereRecordedOn) {
    Runtime first;
    std::vector<std::pair<Runtime*, int>> calls;
    System::registerEntryPoint(first, "9mado", [&](Runtime& on) { calls.emplace_back(&on, 1); });
    System::registerEntryPoint(first, "9mado", [&](Runtime& on) { calls.emplace_back(&on, 2); });

    System::EntryPoint entry = System::entryPoint(first, "9mado");
    ASSERT_TRUE(entry);
    entry(first);
    EXPECT_EQ(calls, (std::vector<std::pair<Runtime*, int>>{{&first, 2}})) << "the later entry replaces the first";
    EXPECT_FALSE(System::entryPoint(first, "other"));

    Runtime second;
    EXPECT_FALSE(System::entryPoint(second, "9mado")) << "a new runtime knows no entry";
}

}  // namespace
