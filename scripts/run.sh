#!/usr/bin/env bash
# Sets up the machine, builds, and starts the player on the bundled sample puzzle.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
sample="${BUILD_DIR:-build}/sample-puzzle"
if [ ! -x "$sample" ]; then
  echo "The player and its sample puzzle are not built yet: this checkout holds the foundation only." >&2
  exit 1
fi
exec "$sample"
