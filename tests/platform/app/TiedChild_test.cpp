#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/TiedChild.h"
#include "support/TempWorkDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a process that came back to this one, within a bound far above
// what ending a process takes; one still there is killed and reported.
bool reaped(pid_t pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

void report(int fd, pid_t pid) {
    if (::write(fd, &pid, sizeof pid) != sizeof pid) ::_exit(3);
}

// A process (the player) runs work in a tied child that starts a helper of
// its own and waits for it forever (as a message box waits for a click);
// the player is then ended. Orphans come back to this test, which waits for
// them: neither the child nor the helper may live on.
TEST(TiedChild, NeitherTheChildNorWhatItStartsOutlivesTheProcess) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t player = ::fork();
        if (player == 0) {
            ::close(fds[0]);
            platform::runInTiedChild([&] {
                const pid_t helper = ::fork();
                if (helper == 0) {
                    report(fds[1], ::getpid());
                    for (;;) ::pause();
                }
                report(fds[1], ::getpid());
                ::waitpid(helper, nullptr, 0);
            });
            ::_exit(0);
        }
        ::close(fds[1]);
        std::vector<pid_t> started(2, 0);
        for (pid_t& pid : started) ASSERT_EQ(::read(fds[0], &pid, sizeof pid), ssize_t(sizeof pid));
        ::close(fds[0]);

        ::kill(player, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(player, &status, 0), player);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        for (pid_t pid : started) EXPECT_TRUE(reaped(pid)) << "process " << pid << " outlived the one that started it";
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The work runs in another process, and the call returns once it is done.
TEST(TiedChild, ReturnsWhenTheWorkIsDone) {
    TempWorkDir dir;
    const pid_t self = ::getpid();
    platform::runInTiedChild([self] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TempWorkDir::write("done", ::getpid() != self ? "elsewhere" : "here");
    });
    EXPECT_EQ(TempWorkDir::read("done"), "elsewhere");
}

}  // namespace
