#!/usr/bin/env bash
# Installs what is missing, builds the player and runs every test.
#
# Then, when asked, a second build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/) runs the whole suite again. That
# run takes three to five times as long as the first, so a plain ./test.sh on a
# desk skips it and CI runs it: NINE_SANITIZE_RUN=0 skips it, any other
# value runs it, and without the variable it runs only when CI=true.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
install_missing
build build
prepare_game
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j"$(nproc)"

sanitize="${NINE_SANITIZE_RUN:-}"
if [ -z "$sanitize" ]; then
    if [ "${CI:-}" = "true" ]; then sanitize=1; else sanitize=0; fi
fi
if [ "$sanitize" != "0" ]; then
    # Debug information for readable reports; no benchmarks (timing under a
    # sanitizer means nothing). Any finding fails its test.
    build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNINE_SANITIZE=ON -DNINE_BENCH=OFF
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
fi

# The threads that draw a frame in bands, under ThreadSanitizer, when asked
# (NINE_TSAN_RUN=1): the tests that draw, any report failing its test.
if [ "${NINE_TSAN_RUN:-0}" != "0" ]; then
    configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNINE_SANITIZE_THREADS=ON -DNINE_BENCH=OFF
    cmake --build build-tsan -j"$(nproc)" --target platform_render_tests platform_display_tests \
        platform_anim_tests e2e_tests
    TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tools/tsan.supp" \
        ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -E _NOT_BUILT
fi
