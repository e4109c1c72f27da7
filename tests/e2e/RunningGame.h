#pragma once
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
#include <utility>
#include <vector>

// The real program started in a game folder, its standard error read
// through a pipe. By default it runs on SDL's headless drivers and traces
// the scenes it enters; `environment` adds to or replaces those variables,
// `arguments` follow the program's name. A program still running when the
// object goes is killed.
class RunningGame {
public:
    using Clock = std::chrono::steady_clock;
    using Environment = std::vector<std::pair<std::string, std::string>>;

    explicit RunningGame(const std::filesystem::path& folder, const Environment& environment = {},
                         const std::vector<std::string>& arguments = {}) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const std::string program = std::string(NINE_BINARY_DIR) + "/9mado";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("NINE_TRACE_SCENES", "1", 1);
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            ::execv(program.c_str(), argv.data());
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
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    // Reads standard error until it holds `text` `times` times or the
    // deadline passes.
    bool waitFor(const std::string& text, Clock::time_point deadline, int times = 1) {
        while (count(text) < times) {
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

    // Whether the program has ended (it is reaped then, and its wait
    // status kept), whatever holds its standard error open.
    bool ended() {
        if (!exited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
        return exited_;
    }
    int status() const { return status_; }

    void signal(int sig) { ::kill(pid_, sig); }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

private:
    int count(const std::string& text) const {
        int n = 0;
        for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + text.size())) ++n;
        return n;
    }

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
    int status_ = 0;
    std::string output_;
};
