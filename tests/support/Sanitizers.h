#pragma once

// Whether the tests run under a sanitizer, for the few cases the sanitizers
// cannot run (an allocation of terabytes ends the program under them). GCC
// says so by macros; clang by __has_feature.
#if defined(__has_feature)
#define NINE_HAS_FEATURE(x) __has_feature(x)
#else
#define NINE_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || NINE_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || NINE_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
