#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# One dpkg-query call tells which are there, so a machine that has them all
# pays a few milliseconds; apt-get update runs at most once, and only when
# something has to be installed.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config ccache
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libcli11-dev libtbb-dev libplist-dev liburing-dev libicu-dev libsqlite3-dev
  librust-blake3-dev
  qt6-base-dev qt6-svg-dev libqt6sql6-sqlite
  fonts-inter fonts-material-design-icons-iconfont libcanberra-dev sound-theme-freedesktop libxcb1-dev libxcb-res0-dev
  xvfb xauth b3sum dbus-daemon
)

# dpkg-query names every package it knows with its status, and complains on
# standard error about those it has never heard of: both kinds may be missing.
declare -A present=()
while read -r status name; do
  if [ "$status" = ii ]; then present[$name]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${present[$p]:-}" ]; then missing+=("$p"); fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
