#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build
# with all tests and the header check, and the engine's and the app kit's
# tests and the widget tests marked for it (ui_sanitized_tests) again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)

# The Release build with the check that every header compiles on its own
# (cmake/header_check.cmake), in one run so that its units fill the build's
# idle moments.
./scripts/build.sh release all header_check
./scripts/build.sh asan

# The two suites run at once: each test program spends part of its time
# waiting on the processes it starts and on timers, time the other suite's
# programs use. The sanitizer suite's report follows the Release suite's.
asan_log=build/asan/Testing/suite.log
mkdir -p build/asan/Testing
# The leak checker passes over what system libraries keep until exit (scripts/lsan-suppressions.txt).
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
   LSAN_OPTIONS="suppressions=$PWD/../../scripts/lsan-suppressions.txt:print_suppressions=0" \
   ctest --output-on-failure -j "$jobs" --timeout 600) > "$asan_log" 2>&1 &
asan=$!
release_status=0
# Two more Release tests than processors: the snapshot check and the runs of
# the application as a process, which start first, spend most of their time
# in the pauses of their snapshot runs.
(cd build/release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$((jobs + 2))" --timeout 300 -LE snapshots-full) ||
  release_status=$?
asan_status=0
wait "$asan" || asan_status=$?
echo
echo "Under AddressSanitizer and UndefinedBehaviorSanitizer:"
cat "$asan_log"
if [ "$release_status" -ne 0 ] || [ "$asan_status" -ne 0 ]; then
  echo "Some tests failed: Release suite status $release_status, sanitizer suite status $asan_status" >&2
  exit 1
fi
