#include <SDL.h>

#include <iostream>

#include "platform/app/ErrorBox.h"

namespace platform {

void showErrorBox(const std::string& title, const std::string& text) {
    std::cerr << text << std::endl;
    // A plain box with one OK button, owned by no window: the game's window
    // may already be gone, or may never have opened.
    SDL_ShowSimpleMessageBox(0, title.c_str(), text.c_str(), nullptr);
}

}  // namespace platform
