#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test (unit and end-to-end). Arguments go to
# the configure step, as with scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh "$@"
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
