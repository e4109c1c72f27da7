// A limit on the processor time of each input, linked into every fuzz
// target in place of libFuzzer's limit on the time by the clock, which a
// loaded machine trips with an input that is merely slow there. The target's
// own LLVMFuzzerTestOneInput is reached through the linker's --wrap, so the
// targets know nothing of it.
//
// An input that keeps a processor busy for NINE_FUZZ_CPU_SECONDS (when set,
// else the target's own limit, NINE_FUZZ_DEFAULT_CPU_SECONDS from the build,
// else 10) of its own time, as an endless loop does, is a finding: one line
// says so and the program aborts, which libFuzzer reports as a deadly signal
// and keeps the input as a crash. An input that hangs without using the
// processor (waiting on something) is left to libFuzzer's -timeout, which
// fuzz/run.sh sets far higher.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int __real_LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#ifndef NINE_FUZZ_DEFAULT_CPU_SECONDS
#define NINE_FUZZ_DEFAULT_CPU_SECONDS 10
#endif

namespace {

char message[160];
std::size_t messageLength = 0;
timer_t timer;
long limitSeconds = 0;  // 0: no timer could be made

void onLimit(int) {
    // Only what is safe in a signal handler.
    if (::write(STDERR_FILENO, message, messageLength) < 0) {
    }
    std::abort();
}

bool makeTimer() {
    const char* text = std::getenv("NINE_FUZZ_CPU_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : NINE_FUZZ_DEFAULT_CPU_SECONDS;
    if (seconds <= 0) return false;
    struct sigaction action {};
    action.sa_handler = onLimit;
    if (::sigaction(SIGXCPU, &action, nullptr) != 0) return false;
    struct sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    // The process's time: every thread of the input counts, none of the others'.
    if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0) return false;
    const int n = std::snprintf(message, sizeof message,
                                "==%d== ERROR: the input used more than %ld s of processor time "
                                "(NINE_FUZZ_CPU_SECONDS)\n",
                                static_cast<int>(::getpid()), seconds);
    messageLength = n > 0 ? static_cast<std::size_t>(n) : 0;
    limitSeconds = seconds;
    return true;
}

void arm(long seconds) {
    struct itimerspec when {};
    when.it_value.tv_sec = seconds;  // 0 disarms
    ::timer_settime(timer, 0, &when, nullptr);
}

}  // namespace

extern "C" int __wrap_LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool made = makeTimer();
    if (made) arm(limitSeconds);
    const int result = __real_LLVMFuzzerTestOneInput(data, size);
    if (made) arm(0);
    return result;
}
