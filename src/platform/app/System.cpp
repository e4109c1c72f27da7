#include "platform/app/System.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "platform/app/CommandLine.h"

namespace platform {

namespace {

std::vector<std::string>& storedArguments() {
    static std::vector<std::string> args;
    return args;
}

std::map<std::string, std::function<void()>>& entryPoints() {
    static std::map<std::string, std::function<void()>> entries;
    return entries;
}

}  // namespace

void System::setArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) args.emplace_back(argv[i]);
    setArguments(std::move(args));
}

void System::setArguments(std::vector<std::string> args) { storedArguments() = std::move(args); }

const std::vector<std::string>& System::arguments() { return storedArguments(); }

void System::registerEntryPoint(const std::string& name, std::function<void()> entry) {
    entryPoints()[name] = std::move(entry);
}

std::function<void()> System::entryPoint(const std::string& name) {
    auto it = entryPoints().find(name);
    return it == entryPoints().end() ? nullptr : it->second;
}

void System::parseArguments(WindowAttributes& attributes) { CommandLine::apply(attributes, arguments()); }

void System::exit(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace platform
