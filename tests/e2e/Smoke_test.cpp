#include <signal.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "GameFolder.h"
#include "RunningGame.h"

// Starts the real program in a copy of the sample game with SDL's headless
// drivers, waits until it has reached the loaded stage, closes it the way a
// desktop does (SIGTERM becomes SDL's quit event) and expects a clean exit.
namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds for a slow or sanitised build; the test moves on as soon
// as the program gets there.
constexpr auto kStartBound = std::chrono::seconds(60);
constexpr auto kExitBound = std::chrono::seconds(20);

TEST(Smoke, TheProgramReachesTheLoadedStageAndClosesCleanly) {
    GameFolder game;
    RunningGame run(game.path());

    ASSERT_TRUE(run.waitFor("scene LOADING_OK\n", Clock::now() + kStartBound))
        << "the loaded stage was not reached; the program wrote:\n"
        << run.output();
    EXPECT_EQ(run.output().find("failed to load"), std::string::npos) << run.output();

    run.signal(SIGTERM);
    auto status = run.waitForExit(Clock::now() + kExitBound);
    ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM:\n" << run.output();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ":\n" << run.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << run.output();
    EXPECT_FALSE(std::filesystem::exists(game.path() / "Save")) << "nothing is written at exit";
}

}  // namespace
