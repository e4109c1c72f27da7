/*
 * Keeps the command-line arguments in one process-wide list, separate from any runtime. Entry
 * points are stored per runtime in an EntryPoints service, so each runtime has its own name table.
 */
#include "platform/app/System.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "platform/app/CommandLine.h"
#include "platform/core/Runtime.h"

namespace platform {

namespace {

std::vector<std::string>& storedArguments() {
    static std::vector<std::string> args;
    return args;
}

// The entries recorded on one runtime, a service of it.
struct EntryPoints {
    std::map<std::string, System::EntryPoint> byName;
};

}  // namespace

void System::setArguments(int argc, char** argv) {
    std::vector<std::string> args;
    // argv[0] and any null entries are skipped.
    for (int i = 1; i < argc; ++i)
        if (argv[i]) args.emplace_back(argv[i]);
    setArguments(std::move(args));
}

void System::setArguments(std::vector<std::string> args) { storedArguments() = std::move(args); }

const std::vector<std::string>& System::arguments() { return storedArguments(); }

void System::registerEntryPoint(Runtime& runtime, const std::string& name, EntryPoint entry) {
    // Registering a name that already exists replaces its entry.
    runtime.service<EntryPoints>().byName[name] = std::move(entry);
}

System::EntryPoint System::entryPoint(Runtime& runtime, const std::string& name) {
    const auto& entries = runtime.service<EntryPoints>().byName;
    auto it = entries.find(name);
    // An unknown name yields an empty function.
    return it == entries.end() ? nullptr : it->second;
}

void System::parseArguments(WindowAttributes& attributes) { CommandLine::apply(attributes, arguments()); }

void System::exit(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // The standard streams are flushed first because _Exit skips atexit handlers and static
    // destructors.
    std::_Exit(code);
}

}  // namespace platform
