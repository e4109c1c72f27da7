#!/usr/bin/env bash
# Installs what is missing, builds the player and plays the bundled sample game.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
install_missing
NINE_TARGET=9mado build build  # the player alone: ./test.sh builds the rest
prepare_game
cd game
exec ../build/9mado "$@"
