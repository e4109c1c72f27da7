#!/usr/bin/env bash
# Installs what is missing, builds the player and plays the bundled sample game.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
install_missing
build build
prepare_game
cd game
exec ../build/9mado "$@"
