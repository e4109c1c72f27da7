/*
 * Looks up and removes class names in the table's map; removal takes a name only while it still
 * maps to the given library.
 */
#include "platform/anim/AnimateClassTable.h"

namespace platform {

AnimateLibrary* AnimateClassTable::find(const std::string& className) const {
    auto it = libraries_.find(className);
    return it == libraries_.end() ? nullptr : it->second;
}

void AnimateClassTable::remove(const std::string& className, const AnimateLibrary* library) {
    auto it = libraries_.find(className);
    if (it != libraries_.end() && it->second == library) libraries_.erase(it);
}

}  // namespace platform
