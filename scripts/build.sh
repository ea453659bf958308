#!/usr/bin/env bash
# Configures and builds one configuration: release (everything), asan
# (the engine and its tests under the sanitizers) or fuzz (the engine's core
# and its fuzz targets, with clang's libFuzzer and the sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=${JOBS:-$(nproc)}
case "$kind" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release -j "$jobs"
    ;;
  asan)
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON -DSORVEL_BUILD_APP=OFF >/dev/null
    cmake --build build/asan -j "$jobs"
    ;;
  fuzz)
    CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DSORVEL_FUZZ=ON -DSORVEL_BUILD_APP=OFF >/dev/null
    cmake --build build/fuzz -j "$jobs"
    ;;
  *)
    echo "usage: build.sh release|asan|fuzz" >&2
    exit 2
    ;;
esac
