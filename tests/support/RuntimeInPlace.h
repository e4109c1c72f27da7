#pragma once
#include "platform/core/Runtime.h"

namespace testsupport {

// A fresh runtime, installed as the current one for as long as this object
// lives: the loop, asset system, fonts and caches that the code under test
// reaches through Runtime::current(), clean for every test. Declare it before
// the objects that use it (as a fixture's first member, or first in a test),
// so it outlives them.
struct RuntimeInPlace {
    platform::Runtime runtime;
    platform::Runtime::Scope scope{runtime};
};

}  // namespace testsupport
