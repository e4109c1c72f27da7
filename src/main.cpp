// Process entry of the player.
#include <clocale>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/app/Application.h"
#include "platform/app/ErrorBox.h"
#include "platform/app/System.h"
#include "platform/app/WindowBackend.h"
#include "platform/audio/AudioOutput.h"
#include "platform/core/Runtime.h"
#include "shell/ApplicationMain.h"

#if defined(_WIN32)
#define NINE_EXPORT __declspec(dllexport)
#else
#define NINE_EXPORT __attribute__((visibility("default"), used))
#endif

extern "C" {

// Read by hybrid-graphics drivers: run on the discrete graphics processor.
NINE_EXPORT std::uint32_t NvOptimusEnablement = 1;
NINE_EXPORT std::uint32_t AmdPowerXpressRequestHighPerformance = 1;

// Native-interface lookup for a separately loaded native library. Window,
// rendering, sound, pictures and fonts are linked into this executable, so
// there is no such library and no primitive to hand out: every name is
// answered with "not found".
NINE_EXPORT void* hx_cffi(const char* /*name*/) { return nullptr; }

}  // extern "C"

namespace {

// By the time an error gets here the application, and with it the sound
// device, is gone.
[[noreturn]] void fail(const std::string& text) {
    platform::showErrorBox("Error", text);
    platform::System::exit(-1);
}

}  // namespace

int main(int argc, char** argv) {
    // Numbers are always written and read with "." as the decimal point.
    std::setlocale(LC_NUMERIC, "C");
#if defined(__GLIBC__)
    // Pictures of a few megabytes are made and dropped every frame of a
    // movie. Served from the heap and kept there, the next one reuses the
    // same pages; given back to the system each time (glibc's own choice
    // for blocks this size), every one is faulted in afresh, which doubles
    // the movie's cost.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
    platform::System::setArguments(argc, argv);

    try {
        // The game's run time: its loop, and the asset system, fonts and
        // caches the game uses, installed for everything the game runs.
        platform::Runtime runtime;
        platform::Runtime::Scope scope(runtime);
        // The system it runs on: SDL's window, and the sound card, which
        // opens once the window is up. Without any output the game still
        // plays, silently, on the loop's clock.
        runtime.service<platform::SystemBackends>() = {
            [](platform::Window& window) { return platform::createSdlWindowBackend(window); },
            [](platform::Mixer& mixer) { return platform::openSdlAudioOutput(mixer); }};
        ApplicationMain::main(runtime);
        // Should the application ever hand control back, work still queued
        // for the main thread runs before the process ends.
        if (runtime.hasPostedWork()) runtime.update(runtime.now());
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (const std::string& text) {
        fail(text);
    } catch (const char* text) {
        fail(text ? text : "null");
    } catch (...) {
        fail("Unknown error");
    }
    return 0;
}
