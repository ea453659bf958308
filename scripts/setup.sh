#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# apt-get update runs at most once, and only when something has to be installed.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config ccache
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libcli11-dev libtbb-dev libplist-dev liburing-dev libicu-dev libsqlite3-dev
  librust-blake3-dev
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev libqt6sql6-sqlite libgl-dev
  fonts-inter fonts-material-design-icons-iconfont libcanberra-dev sound-theme-freedesktop libxcb1-dev
  xvfb xauth b3sum dbus dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
