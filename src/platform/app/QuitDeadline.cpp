#include "platform/app/QuitDeadline.h"

#if defined(__unix__)

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

// Plain data, left alone by the destructors that run at exit, since a
// signal may come while they run.
struct Deadline {
    bool set = false;
    int ms = 0;
    timer_t timer{};
    struct sigaction term{}, interrupt{}, alarm{};  // the handlers there were before
};
Deadline deadline;
std::atomic<bool> armed{false};

void end(int) { _exit(0); }

void onQuit(int sig) {
    const int saved = errno;
    if (!armed.exchange(true)) {
        itimerspec when{};
        when.it_value.tv_sec = deadline.ms / 1000;
        when.it_value.tv_nsec = static_cast<long>(deadline.ms % 1000) * 1000000L;
        timer_settime(deadline.timer, 0, &when, nullptr);
    }
    const struct sigaction& before = sig == SIGTERM ? deadline.term : deadline.interrupt;
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
        before.sa_handler(sig);
    errno = saved;
}

}  // namespace

void QuitDeadline::set(int ms) {
    if (deadline.set) return;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &event, &deadline.timer) != 0) return;
    deadline.ms = ms;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = end;
    sigaction(SIGALRM, &action, &deadline.alarm);
    action.sa_handler = onQuit;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &deadline.term);
    sigaction(SIGINT, &action, &deadline.interrupt);
    deadline.set = true;
}

void QuitDeadline::clear() {
    if (!deadline.set) return;
    sigaction(SIGTERM, &deadline.term, nullptr);
    sigaction(SIGINT, &deadline.interrupt, nullptr);
    deadline.set = false;
    // The end and its timer stay: a signal that came is still seen to.
    if (armed) return;
    timer_delete(deadline.timer);
    sigaction(SIGALRM, &deadline.alarm, nullptr);
}

}  // namespace platform

#else

namespace platform {

void QuitDeadline::set(int) {}
void QuitDeadline::clear() {}

}  // namespace platform

#endif
