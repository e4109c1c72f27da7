#pragma once
#include <memory>

namespace platform {

// Frees a C library's object with the library's own call.
template <auto Free>
struct CFree {
    template <class T>
    void operator()(T* object) const noexcept {
        if (object) Free(object);
    }
};

// A C library's object held like any other owned object: freed on every way
// out of its owner, early returns and exceptions included.
template <class T, auto Free>
using CHandle = std::unique_ptr<T, CFree<Free>>;

}  // namespace platform
