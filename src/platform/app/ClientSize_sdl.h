#pragma once
#include <SDL.h>

namespace platform {

// The client size the window really has, as the window system reports it.
// SDL reports the size it asked for, which a system may not grant: a window
// asked to fill the screen of an X server that runs no window manager keeps
// its first size while SDL reports the screen's. Falls back to SDL's size
// where the system cannot be asked.
void clientSize(SDL_Window* window, int& width, int& height);

}  // namespace platform
