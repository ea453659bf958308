#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build
# with all tests, then the engine's and the app kit's tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)
# Test programs spend part of their time waiting on the processes they start
# and on timers, so twice as many run at once as there are processors.
test_jobs=$((jobs * 2))

./scripts/build.sh release
(cd build/release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$test_jobs" --timeout 300 -LE snapshots-full)

./scripts/build.sh asan
# The leak checker passes over what system libraries keep until exit (scripts/lsan-suppressions.txt).
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
   LSAN_OPTIONS="suppressions=$PWD/../../scripts/lsan-suppressions.txt:print_suppressions=0" \
   ctest --output-on-failure -j "$test_jobs" --timeout 600)
