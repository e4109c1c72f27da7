#pragma once
#include <map>
#include <string>

namespace platform {

class AnimateLibrary;

// The symbol class names of one game's animation libraries, each to the
// library that defines it (the last one read that names it). Each runtime
// has one, made on first use (Runtime::service).
class AnimateClassTable {
public:
    AnimateLibrary* find(const std::string& className) const;
    void add(const std::string& className, AnimateLibrary* library) { libraries_[className] = library; }
    // Takes the name out when it still names that library.
    void remove(const std::string& className, const AnimateLibrary* library);

private:
    std::map<std::string, AnimateLibrary*> libraries_;
};

}  // namespace platform
