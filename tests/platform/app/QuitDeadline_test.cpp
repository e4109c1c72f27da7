#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>
#include <unistd.h>

#include "platform/app/QuitDeadline.h"

using platform::QuitDeadline;

namespace {

// Stands in for SDL's handler, which only asks the loop to close the
// window at its next look at its events.
volatile sig_atomic_t asked = 0;
void ask(int) { asked = 1; }

void askOnQuit() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = ask;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Work that does not return to the loop for long: should the process not
// be ended meanwhile, it ends with status 1.
[[noreturn]] void holdUp() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
    }
    _exit(1);
}

}  // namespace

// A loop held up by its work never looks at what the signal asked: the
// process ends by itself, with status 0.
TEST(QuitDeadlineDeathTest, EndsAProcessWhoseLoopIsHeldUp) {
    for (int sig : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                askOnQuit();
                QuitDeadline::set(50);
                raise(sig);
                holdUp();
            },
            testing::ExitedWithCode(0), "")
            << sig;
    }
}

// The handler there was before still hears the signal, so a loop that
// looks ends the process its own way.
TEST(QuitDeadlineDeathTest, PassesTheSignalOnToTheHandlerThereWasBefore) {
    EXPECT_EXIT(
        {
            askOnQuit();
            QuitDeadline::set(60'000);
            raise(SIGTERM);
            if (asked) _exit(3);
            holdUp();
        },
        testing::ExitedWithCode(3), "");
}
