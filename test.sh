#!/usr/bin/env bash
# Installs what is missing, builds the player and runs every test.
#
# Then, when asked, a second build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/, clang; the fuzz targets are built
# in the same tree) runs the whole suite again. That run takes three to five
# times as long as the first, so a plain ./test.sh on a desk skips it and CI
# runs it: NINE_SANITIZE_RUN=0 skips it, any other value runs it, and without
# the variable it runs only when CI=true.
#
# The last line is the count of tests passed and failed, over both runs.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

sanitize="${NINE_SANITIZE_RUN:-}"
if [ -z "$sanitize" ]; then
    if [ "${CI:-}" = "true" ]; then sanitize=1; else sanitize=0; fi
fi
[ "$sanitize" = "0" ] || PACKAGES+=("${SANITIZE_PACKAGES[@]}")

install_missing
build build
prepare_game
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

passed=0 failed=0 runs=()
# run_tests DIR: runs the suite built in DIR, adds its counts to the totals
# and says them; false when a test failed.
run_tests() {
    local dir="$1" status=0
    rm -f "$dir/ctest-results.xml"
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --output-junit ctest-results.xml || status=$?
    local counts
    # tests, failures (a time-out counts as one) and skipped, from ctest's own record.
    counts="$(python3 - "$dir/ctest-results.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    s = ET.parse(sys.argv[1]).getroot()
    print(s.get("tests", "0"), s.get("failures", "0"), s.get("skipped", "0"))
except (OSError, ET.ParseError):
    print("0 0 0")
PY
)"
    local tests fails skipped
    read -r tests fails skipped <<<"$counts"
    # ctest failing with no test failed (no tests found, a broken run) still fails.
    [ "$status" -ne 0 ] && [ "$fails" -eq 0 ] && fails=1
    passed=$((passed + tests - fails - skipped))
    failed=$((failed + fails))
    runs+=("$dir/: $((tests - fails - skipped)) passed, $fails failed, $skipped skipped")
    return "$status"
}

# totals: the summary of every run, the very last line the totals (with
# what stopped the script, when something other than a test did).
doing=""
totals() {
    local status=$?
    [ ${#runs[@]} -gt 1 ] && printf '%s\n' "${runs[@]}"
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        echo "$passed passed, $failed failed; stopped while $doing (exit status $status)"
    else
        echo "$passed passed, $failed failed"
    fi
}
trap totals EXIT

doing="running the tests of build/"
run_tests build

if [ "$sanitize" != "0" ]; then
    doing="building build-asan/"
    configure_sanitized
    cmake --build build-asan -j"$(nproc)"
    doing="running the tests of build-asan/"
    # Any finding fails its test.
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_tests build-asan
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
