#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

// An X server in memory (Xvfb) on a display of its own, with no window
// manager, for as long as the object lives. started() is false where there
// is no Xvfb.
class VirtualScreen {
public:
    VirtualScreen(int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // Its chatter (font paths, extensions) is of no interest.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its display's number once it takes clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (char c = 0; pid_ > 0 && std::chrono::steady_clock::now() < deadline;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
        if (display_.empty() || !(x_ = XOpenDisplay(display_.c_str()))) display_.clear();
    }
    ~VirtualScreen() {
        if (x_) XCloseDisplay(x_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool started() const { return x_ != nullptr; }
    const std::string& display() const { return display_; }

    struct Placed {
        Window id;
        int x, y, width, height;
    };
    // The top-level window of that title, where it lies on the screen.
    std::optional<Placed> window(const std::string& title) {
        Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Placed> found;
        if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            // The name's bytes, in whatever encoding it is given: a title
            // of ASCII letters is the same in all of them.
            XTextProperty name{};
            if (XGetWMName(x_, children[i], &name) && name.value &&
                title == std::string(reinterpret_cast<const char*>(name.value), name.nitems)) {
                XWindowAttributes a;
                if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable)
                    found = Placed{children[i], a.x, a.y, a.width, a.height};
            }
            if (name.value) XFree(name.value);
        }
        if (children) XFree(children);
        return found;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
    Display* x_ = nullptr;
};
