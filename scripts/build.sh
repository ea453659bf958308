#!/usr/bin/env bash
# Configures and builds one configuration: release (everything) or asan
# (the engine and its tests under the sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
case "$kind" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release -j "$jobs"
    ;;
  asan)
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON -DSORVEL_BUILD_APP=OFF >/dev/null
    cmake --build build/asan -j "$jobs"
    ;;
  *)
    echo "usage: build.sh release|asan" >&2
    exit 2
    ;;
esac
