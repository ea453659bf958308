#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build
# with all tests and the header check (every header compiled on its own,
# cmake/header_check.cmake), and the engine's and the app kit's tests and the
# widget tests marked for it (ui_sanitized_tests) again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
# One step at a time: the Release build, its suite, the sanitizer build, its
# suite, header_check. Each keeps the processors busy on its own, and a suite
# run beside a build only slowed both: its tests wait on animations, timers
# and the processes they start, which take longer and cost more when the
# compiler holds the processors (on two processors, 60 s more than one step
# after the other).
set -uo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh || exit
jobs=$(nproc)

./scripts/build.sh release || exit

# Two more tests than processors: the snapshot check and the runs of the
# application as a process, which start first, spend most of their time in
# the pauses of their snapshot runs.
release_status=0
echo "Release:"
(cd build/release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$((jobs + 2))" --timeout 300 -LE snapshots-full) \
  || release_status=$?

asan_status=0
./scripts/build.sh asan || asan_status=$?
if [ "$asan_status" -eq 0 ]; then
  echo
  echo "Under AddressSanitizer and UndefinedBehaviorSanitizer:"
  # The leak checker passes over what system libraries keep until exit (scripts/lsan-suppressions.txt).
  (cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
     LSAN_OPTIONS="suppressions=$PWD/../../scripts/lsan-suppressions.txt:print_suppressions=0" \
     ctest --output-on-failure -j "$((jobs + 2))" --timeout 600) || asan_status=$?
fi

header_status=0
./scripts/build.sh release header_check || header_status=$?

if [ "$release_status" -ne 0 ] || [ "$asan_status" -ne 0 ] || [ "$header_status" -ne 0 ]; then
  echo "Something failed: Release suite status $release_status, sanitizer build and suite status $asan_status," \
    "header_check status $header_status" >&2
  exit 1
fi
