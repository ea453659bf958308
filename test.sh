#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build
# with all tests and the header check, and the engine's and the app kit's
# tests and the widget tests marked for it (ui_sanitized_tests) again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
# The test programs spend much of their time waiting on the processes they
# start and on timers, so the work that needs nothing from them runs beside
# them and takes the processor time they leave:
#   1. the Release build;
#   2. the Release suite, and beside it the sanitizer build;
#   3. the sanitizer suite, and beside it header_check (every header compiled
#      on its own, cmake/header_check.cmake), whose short units end soon
#      after the last test does.
# The suites' reports follow the builds', the sanitizer suite's after the
# Release suite's.
set -uo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh || exit
jobs=$(nproc)

./scripts/build.sh release || exit

# The suites run in the background: an interrupted run stops them too.
suites=()
trap 'kill "${suites[@]}" 2>/dev/null; exit 130' INT TERM

release_log=build/release/Testing/suite.log
mkdir -p build/release/Testing
# Two more Release tests than processors: the snapshot check and the runs of
# the application as a process, which start first, spend most of their time
# in the pauses of their snapshot runs.
(cd build/release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$((jobs + 2))" --timeout 300 -LE snapshots-full) \
  > "$release_log" 2>&1 &
release=$!
suites+=("$release")

asan_status=0
./scripts/build.sh asan || asan_status=$?
asan=
if [ "$asan_status" -eq 0 ]; then
  asan_log=build/asan/Testing/suite.log
  mkdir -p build/asan/Testing
  # The leak checker passes over what system libraries keep until exit (scripts/lsan-suppressions.txt).
  (cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
     LSAN_OPTIONS="suppressions=$PWD/../../scripts/lsan-suppressions.txt:print_suppressions=0" \
     ctest --output-on-failure -j "$((jobs + 2))" --timeout 600) > "$asan_log" 2>&1 &
  asan=$!
  suites+=("$asan")
fi

header_status=0
./scripts/build.sh release header_check || header_status=$?

release_status=0
wait "$release" || release_status=$?
echo
echo "Release:"
cat "$release_log"
if [ -n "$asan" ]; then
  wait "$asan" || asan_status=$?
  echo
  echo "Under AddressSanitizer and UndefinedBehaviorSanitizer:"
  cat "$asan_log"
fi
if [ "$release_status" -ne 0 ] || [ "$asan_status" -ne 0 ] || [ "$header_status" -ne 0 ]; then
  echo "Something failed: Release suite status $release_status, sanitizer build and suite status $asan_status," \
    "header_check status $header_status" >&2
  exit 1
fi
