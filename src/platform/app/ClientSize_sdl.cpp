// Kept apart from the window's loop: the X11 headers define names (Window,
// None, Bool, ...) that clash with the platform's own.
#include "platform/app/ClientSize_sdl.h"

#include <SDL_syswm.h>

namespace platform {

void clientSize(SDL_Window* window, int& width, int& height) {
    SDL_GetWindowSize(window, &width, &height);
#if defined(SDL_VIDEO_DRIVER_X11) && defined(NINE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return;
    width = attributes.width;
    height = attributes.height;
#endif
}

}  // namespace platform
