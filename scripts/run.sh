#!/usr/bin/env bash
# Sets up the machine, builds, and starts the player on the bundled sample puzzle.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The player needs a desktop: no DISPLAY or WAYLAND_DISPLAY is set." >&2
  exit 1
fi
exec "${BUILD_DIR:-build}/sample-puzzle"
