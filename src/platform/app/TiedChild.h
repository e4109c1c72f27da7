#pragma once
#include <functional>

namespace platform {

// Runs `work` in a child process that cannot outlive this one, and waits
// until it is done. The child and whatever it starts in turn (a helper
// process of its own, a program it runs) form a process group of their
// own, which the child ends whole as soon as this process ends, however it
// ends (a signal, a crash, an exit from another thread). Meant for work that
// only shows something, such as a message box: what it changes in its
// memory is lost. Where no child can be made, `work` runs in this process.
void runInTiedChild(const std::function<void()>& work);

}  // namespace platform
