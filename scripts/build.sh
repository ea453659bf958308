#!/usr/bin/env bash
# Builds one configuration, configuring it only when its build folder is new
# (afterwards Ninja re-runs CMake by itself when a CMake file changes):
#   release  everything, or only the TARGETs given (./run.sh asks for the two programs);
#   asan     the engine, the app's kit and their tests under AddressSanitizer and
#            UndefinedBehaviorSanitizer, and of the widgets only ui_sanitized_tests
#            with the widget libraries it tests;
#   fuzz     the engine's core and its fuzz targets, with clang's libFuzzer and the sanitizers.
# Usage: build.sh release|asan|fuzz [TARGET…]; JOBS=n limits the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
jobs=${JOBS:-$(nproc)}
dir=build/$kind

configure() {
  if [ ! -f "$dir/build.ninja" ]; then
    "$@" >/dev/null
  fi
}

case "$kind" in
  release)
    # On two processors or fewer each target is one unity batch: the least
    # processor time, where there are no processors to spare for batches side
    # by side (cmake/build_speed.cmake).
    batch=24
    if [ "$jobs" -le 2 ]; then batch=0; fi
    configure cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVEL_UNITY_BATCH="$batch"
    ;;
  asan)
    configure cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON -DSORVEL_BUILD_UI=OFF
    ;;
  fuzz)
    configure env CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DSORVEL_FUZZ=ON -DSORVEL_BUILD_APP=OFF
    ;;
  *)
    echo "usage: build.sh release|asan|fuzz [TARGET…]" >&2
    exit 2
    ;;
esac
exec ninja -C "$dir" -j "$jobs" "$@"
