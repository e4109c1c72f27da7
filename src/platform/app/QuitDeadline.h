#pragma once

namespace platform {

// SIGTERM and SIGINT close the window at the loop's next look at its
// events; work that holds the loop up (a click that takes long, a shutdown
// that hangs) would hold the signal up as long. While a deadline is set,
// either signal also ends the process with status 0 a short while after it
// came, unless the process has ended by then: what a stopped player leaves
// (a settings file half written beside the one it replaces) the next start
// clears away.
class QuitDeadline {
public:
    // Takes SIGTERM and SIGINT, passing each on to the handler there was
    // before (SDL's, which asks the loop to close the window), and arms
    // the end `ms` milliseconds after the first. Does nothing when a
    // deadline is set already.
    static void set(int ms = kMs);
    // Gives the signals back to the handlers there were before (an end
    // already armed stays armed).
    static void clear();

    static constexpr int kMs = 500;
};

}  // namespace platform
