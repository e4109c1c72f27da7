#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "GameFolder.h"

// Starts the real program in a copy of the sample game with SDL's headless
// drivers, waits until it has reached the loaded stage, closes it the way a
// desktop does (SIGTERM becomes SDL's quit event) and expects a clean exit.
namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds for a slow or sanitised build; the test moves on as soon
// as the program gets there.
constexpr auto kStartBound = std::chrono::seconds(60);
constexpr auto kExitBound = std::chrono::seconds(20);

class RunningGame {
public:
    explicit RunningGame(const std::filesystem::path& folder) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const std::string program = std::string(NINE_BINARY_DIR) + "/9mado";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("NINE_TRACE_SCENES", "1", 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        err_ = fds[0];
        ::fcntl(err_, F_SETFL, ::fcntl(err_, F_GETFL) | O_NONBLOCK);
    }
    ~RunningGame() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) ::close(err_);
    }

    // Reads standard error until it holds `text` or the deadline passes.
    bool waitFor(const std::string& text, Clock::time_point deadline) {
        while (output_.find(text) == std::string::npos) {
            if (!readSome(deadline)) return false;
        }
        return true;
    }

    // Reads until the program closes its end of the pipe, then reaps it.
    // Returns its wait status, or nothing when the deadline passed first.
    std::optional<int> waitForExit(Clock::time_point deadline) {
        while (readSome(deadline)) {
        }
        if (Clock::now() >= deadline) return std::nullopt;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        exited_ = true;
        return status;
    }

    void signal(int sig) { ::kill(pid_, sig); }
    const std::string& output() const { return output_; }

private:
    // False at end of file or when the deadline passed.
    bool readSome(Clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{err_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return Clock::now() < deadline;
        char buffer[4096];
        ssize_t n = ::read(err_, buffer, sizeof buffer);
        if (n == 0) return false;
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int err_ = -1;
    bool exited_ = false;
    std::string output_;
};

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
