#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "GameFolder.h"
#include "RunningGame.h"

#if defined(NINE_X11)
#include "VirtualScreen.h"

// The real program in a real window, on an X server in memory that runs no
// window manager. Skipped where there is no Xvfb (or no xdotool to click).
namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds for a slow or sanitised build; the test moves on as soon
// as the program gets there.
constexpr auto kStartBound = std::chrono::seconds(60);
constexpr auto kEndBound = std::chrono::seconds(20);

// The processes whose parent is this one, read from every thread's list.
std::set<pid_t> children() {
    std::set<pid_t> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid; list >> pid;) out.insert(pid);
    }
    return out;
}

bool onPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs the game on the screen: SDL's X11 driver, no sound card.
RunningGame::Environment onScreen(const VirtualScreen& screen) {
    return {{"DISPLAY", screen.display()}, {"SDL_VIDEODRIVER", "x11"}};
}

// A fatal error at the start shows its box; the player ended then takes the
// box and every process it started along.
TEST(RealWindow, NoProcessOfThePlayerOutlivesItsErrorBox) {
    VirtualScreen screen(1024, 768);
    if (!screen.started()) GTEST_SKIP() << "no Xvfb here";
    // Orphans come back to this process, which sees whether they live on.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Unreap {
        ~Unreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } unreap;
    const std::set<pid_t> before = children();

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        GameFolder game;
        std::ofstream(game.path() / "data/9mado.dat") << "{\"width\": 800,";
        RunningGame run(game.path(), onScreen(screen));
        ASSERT_TRUE(run.waitFor("data/9mado.dat is not valid JSON", Clock::now() + kStartBound)) << run.output();
        const auto deadline = Clock::now() + kStartBound;
        while (!screen.window("Error") && !run.ended() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (run.ended()) GTEST_SKIP() << "this X server shows no message box of SDL's (no core fonts?)";
        ASSERT_TRUE(screen.window("Error")) << "the error box did not show";

        run.signal(sig);
        for (const auto end = Clock::now() + kEndBound; !run.ended() && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(run.ended()) << "the player did not end";
        EXPECT_TRUE(WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == sig);
        std::set<pid_t> left;
        for (const auto end = Clock::now() + kEndBound; Clock::now() < end;) {
            left = children();
            for (pid_t pid : before) left.erase(pid);
            for (pid_t pid : left) ::waitpid(pid, nullptr, WNOHANG);
            if (left.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(left.empty()) << left.size() << " processes of the player outlived it";
        for (pid_t pid : left) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        // The server lets the window go once it sees its client gone.
        for (const auto end = Clock::now() + kEndBound; screen.window("Error") && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(screen.window("Error")) << "the error box stayed open";
    }
}

// Clicks at a point of the window, as a user does.
bool clickAt(const VirtualScreen& screen, Window window, int x, int y) {
    const std::string command = "DISPLAY=" + screen.display() + " xdotool mousemove --window " +
                                std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                                " click 1";
    return std::system(command.c_str()) == 0;
}

// Asked to fill the screen of a server that runs no window manager, the
// window keeps its first size: the stage is laid out for that size, so the
// buttons at the foot of the stage are shown and answer clicks.
TEST(RealWindow, AFullScreenNobodyGrantsShowsTheWholeStage) {
    VirtualScreen screen(1280, 1024);
    if (!screen.started()) GTEST_SKIP() << "no Xvfb here";
    if (!onPath("xdotool")) GTEST_SKIP() << "no xdotool here";
    GameFolder game;
    RunningGame run(game.path(), onScreen(screen), {"--window-fullscreen=true"});
    ASSERT_TRUE(run.waitFor("scene LOADING_OK\n", Clock::now() + kStartBound)) << run.output();
    const auto window = screen.window("9mado");
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width, 800) << "a window manager granted the full screen after all";
    ASSERT_EQ(window->height, 600);

    ASSERT_TRUE(clickAt(screen, window->id, 400, 300));
    ASSERT_TRUE(run.waitFor("scene OPENING\n", Clock::now() + kStartBound)) << run.output();
    ASSERT_TRUE(clickAt(screen, window->id, 400, 300));
    ASSERT_TRUE(run.waitFor("scene TITLE\n", Clock::now() + kStartBound)) << run.output();
    // The second picture set's box on the picture-set board, near the
    // stage's foot: choosing a set starts the opening again.
    ASSERT_TRUE(clickAt(screen, window->id, 471, 549));
    EXPECT_TRUE(run.waitFor("scene OPENING\n", Clock::now() + kEndBound, 2)) << run.output();
}

}  // namespace

#endif
