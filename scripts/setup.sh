#!/usr/bin/env bash
# Installs, idempotently, every Debian 12 package the build, the tests and the player need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  qt6-base-dev libgl-dev libsimpleini-dev libpulse-dev zlib1g-dev fonts-dejavu-core
  qt6-image-formats-plugins libheif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick openbox pulseaudio python3 desktop-file-utils file
  qt6-wayland weston
  lintian appstream man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Installing ${missing[*]} needs root: run scripts/setup.sh as root (su -c scripts/setup.sh)." >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # Through env: sudo drops the caller's environment.
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q)
  "${as_root[@]}" "${apt[@]}" update
  "${as_root[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# The first start of the test desktop builds the font caches and reads its programs from
# disk; one start here keeps that out of the first end-to-end case. Quick once warm.
warm_desktop() {
  fc-cache >/dev/null 2>&1 || true
  local work display xvfb wm
  work=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ -s "$work/display" ]; then
    display=":$(tr -d '[:space:]' <"$work/display")"
    DISPLAY=$display HOME=$work XDG_CONFIG_HOME=$work/config openbox --sm-disable \
      >/dev/null 2>&1 &
    wm=$!
    timeout 120 sh -c "until DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
      grep -q WINDOW; do sleep 0.1; done" || true
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
  fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
warm_desktop
