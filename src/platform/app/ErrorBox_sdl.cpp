#include <SDL.h>

#include <csignal>
#include <iostream>

#include "platform/app/ErrorBox.h"
#include "platform/app/TiedChild.h"

namespace platform {

void showErrorBox(const std::string& title, const std::string& text) {
    std::cerr << text << std::endl;
    // The process only waits for the box now: SIGTERM or SIGINT ends it at
    // once, whoever handled them before.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    // A plain box with one OK button, owned by no window: the game's window
    // may already be gone, or may never have opened. It is shown from a
    // child process, which SDL's own helper for the box joins; ending this
    // process ends both, so no box stays open after the player is gone.
    runInTiedChild([&] { SDL_ShowSimpleMessageBox(0, title.c_str(), text.c_str(), nullptr); });
}

}  // namespace platform
