#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/app/WindowAttributes.h"

namespace platform {

// Process-wide services: the command line, the entry-point registry and the
// way out of the process.
class System {
public:
    // The arguments after the program name.
    static void setArguments(int argc, char** argv);
    static void setArguments(std::vector<std::string> args);
    static const std::vector<std::string>& arguments();

    // Records an application's entry function under its file name.
    static void registerEntryPoint(const std::string& name, std::function<void()> entry);
    static std::function<void()> entryPoint(const std::string& name);

    // Applies the command line's window options (see CommandLine).
    static void parseArguments(WindowAttributes& attributes);

    // Ends the process with `code` at once. Output streams are flushed; no
    // destructors run, so nothing left running (loader threads, the audio
    // device) can stop the exit half-way.
    [[noreturn]] static void exit(int code);
};

}  // namespace platform
