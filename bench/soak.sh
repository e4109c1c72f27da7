#!/usr/bin/env bash
# The random-play soak (bench/soak/random_play.cpp) on the sanitizer build:
# builds it in build-asan/ (the build ./test.sh runs the suite again in, with
# AddressSanitizer and UndefinedBehaviorSanitizer) and plays the sample game
# at random through the headless harness.
#
#   bench/soak.sh                            100,000 clicks, a seed of its own
#   bench/soak.sh --seconds 60               one minute (CI)
#   bench/soak.sh --seed 7 --clicks 5000     plays that run again
#
# A sanitizer report, an error out of the game, a frame drawn by damage that
# differs from a full redraw, a settings file that does not read as the
# game's settings or memory that grows from ending to ending ends it with a
# status other than 0 and a line saying how to replay it. Its game folder is
# made under build-asan/soak-tmp/ and removed when the run ends well; one that
# failed leaves it there (the line that names it says so). Runs at the same
# time each have their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
PACKAGES+=("${SANITIZE_PACKAGES[@]}")
install_missing
prepare_game
configure_sanitized
cmake --build build-asan -j"$(nproc)" --target random_play_soak
mkdir -p build-asan/soak-tmp
export TMPDIR="$PWD/build-asan/soak-tmp" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The seed is chosen here when none is given, so that whatever ends the run
# (the sanitizers end it without a word from the soak itself) can be replayed:
# the same seed plays the same game up to the same fault.
args=("$@")
replay=()
seed=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seed) seed="$2"; shift 2 ;;
        --seconds|--clicks) shift 2 ;;   # the run stops at the fault anyway
        *) replay+=("$1"); shift ;;
    esac
done
if [ -z "$seed" ]; then
    seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
    args+=(--seed "$seed")
fi
status=0
build-asan/bench/soak/random_play_soak "${args[@]}" || status=$?
if [ "$status" -ne 0 ]; then
    echo "random-play soak: ended with status $status; it replays with  bench/soak.sh --seed $seed ${replay[*]}" >&2
fi
exit "$status"
