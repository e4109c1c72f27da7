#!/usr/bin/env bash
# Installs what is missing, builds the player and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
install_missing
build build
prepare_game
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j"$(nproc)"
