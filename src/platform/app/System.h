#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/app/WindowAttributes.h"

namespace platform {

class Runtime;

// The process's command line and the way out of the process, and the
// application entries recorded on a runtime.
class System {
public:
    // The arguments after the program name.
    static void setArguments(int argc, char** argv);
    static void setArguments(std::vector<std::string> args);
    static const std::vector<std::string>& arguments();

    // An application's entry function under its file name, kept by the
    // runtime the application runs on (a new runtime knows none) and handed
    // that runtime when called. Registering a name again replaces its entry;
    // a name never registered gives an empty function.
    using EntryPoint = std::function<void(Runtime&)>;
    static void registerEntryPoint(Runtime& runtime, const std::string& name, EntryPoint entry);
    static EntryPoint entryPoint(Runtime& runtime, const std::string& name);

    // Applies the command line's window options (see CommandLine).
    static void parseArguments(WindowAttributes& attributes);

    // Ends the process with `code` at once. Output streams are flushed; no
    // destructors run, so nothing left running (loader threads, the audio
    // device) can stop the exit half-way.
    [[noreturn]] static void exit(int code);
};

}  // namespace platform
