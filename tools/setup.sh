#!/usr/bin/env bash
# Shared set-up for play.sh and test.sh: installs the Debian packages the
# player needs (when missing), builds it, and prepares the sample game.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

PACKAGES=(g++ cmake make pkg-config libsdl2-dev libsdl2-image-dev libjpeg62-turbo-dev libpng-dev libfreetype-dev
          libfontconfig-dev libvorbis-dev libsamplerate0-dev zlib1g-dev nlohmann-json3-dev libpcre2-dev libcairo2-dev
          libgtest-dev libgmock-dev
          libbenchmark-dev fonts-vlgothic python3
          xvfb xdotool xfonts-base)  # the tests' real window: an X server in memory, clicks, its core fonts

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        # Without root or sudo nothing can be installed from here: say what
        # is missing and how root installs it, and stop.
        if ! command -v sudo >/dev/null; then
            missing_packages "${missing[@]}"
        fi
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    { $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } ||
        missing_packages "${missing[@]}"
}

# missing_packages PACKAGE...: ends a set-up that cannot install what it needs,
# saying what is missing and the command that installs it.
missing_packages() {
    {
        echo "Missing Debian packages: $*"
        echo "Install them as root with this command, then run this again:"
        echo "    apt-get update && apt-get install -y --no-install-recommends $*"
    } >&2
    exit 1
}

# configure DIR [cmake options...]: CMake's configure step without its chatter,
# but with a line before and after, since on a busy machine it takes a minute.
configure() {
    local dir="$1"; shift
    local start=$SECONDS
    echo "Configuring $dir/ (CMake) ..."
    cmake -S . -B "$dir" "$@" >/dev/null
    echo "Configured $dir/ in $((SECONDS - start)) s; building"
}

# build DIR [cmake options...]: configures and builds everything (the player,
# the tests and the benchmarks). NINE_TARGET names one target to build instead.
build() {
    local dir="$1"; shift
    configure "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
    if [ -n "${NINE_TARGET:-}" ]; then
        cmake --build "$dir" -j"$(nproc)" --target "$NINE_TARGET"
    else
        cmake --build "$dir" -j"$(nproc)"
    fi
}

# The sanitizer build (build-asan/): clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, every library also instrumented for libFuzzer,
# so that one tree holds both the test programs that ./test.sh runs a second
# time and the fuzz targets of fuzz/run.sh, and each library is compiled
# once for both. Optimised a little and with line tables only, as fuzzing
# builds usually are: a report still names the file and line of every frame,
# and the tree builds in a fraction of the time full debugging information
# takes. No benchmarks: timing under a sanitizer means nothing.
SANITIZE_PACKAGES=(clang libclang-rt-14-dev)
# configure_sanitized [cmake options...]: configures build-asan/.
configure_sanitized() {
    # A tree that another compiler configured cannot be switched to clang in
    # place (CMake would drop the options given here): it is made anew.
    if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
        echo "build-asan/ was configured with another compiler; making it anew with clang"
        rm -rf build-asan
    fi
    CC=clang CXX=clang++ configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DNINE_SANITIZE=ON -DNINE_FUZZ=ON -DNINE_BENCH=OFF "$@"
}

prepare_game() {
    # The stage font is Debian's VL Gothic, copied rather than committed.
    local font=/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
    [ -f game/data/inkLine.ttf ] || { [ -f "$font" ] && cp "$font" game/data/inkLine.ttf || true; }
    if [ -x tools/make_bundles.py ]; then python3 tools/make_bundles.py; fi
}
