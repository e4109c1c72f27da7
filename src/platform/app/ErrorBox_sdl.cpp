#include <SDL.h>

#include <iostream>

#include "platform/app/ErrorBox.h"

namespace platform {

void showErrorBox(const std::string& title, const std::string& text) {
    std::cerr << text << std::endl;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace platform
