#include "platform/app/TiedChild.h"

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace platform {

#if defined(__linux__)

namespace {

// Sent by the system to the child when its parent ends. A signal of its own
// rather than SIGTERM or SIGHUP, which the work (a library that sets up its
// own signal handling) may take over.
int parentGoneSignal() { return SIGRTMIN + 3; }

// Ends the child's whole process group: the child and all it started.
void endGroup(int) { ::kill(0, SIGKILL); }

}  // namespace

void runInTiedChild(const std::function<void()>& work) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        work();
        return;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        struct sigaction action {};
        action.sa_handler = endGroup;
        sigemptyset(&action.sa_mask);
        ::sigaction(parentGoneSignal(), &action, nullptr);
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, parentGoneSignal());
        ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        ::prctl(PR_SET_PDEATHSIG, parentGoneSignal());
        // The parent may have ended before the signal was asked for.
        if (::getppid() != parent) endGroup(0);
        work();
        ::_exit(0);
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

#else

void runInTiedChild(const std::function<void()>& work) { work(); }

#endif

}  // namespace platform
