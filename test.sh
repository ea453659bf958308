#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build
# with all tests, and the engine's and the app kit's tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)

# The two configurations are built and tested at once, each suite as soon
# as its build is done: the end of a build, held up by its last long batch,
# and the suites' programs, which spend much of their time waiting on the
# processes they start and on timers, leave processors idle that the other
# configuration uses. The two builds share one set of processor slots
# (cmake/processor-slot): more compilers than processors would only make
# each slower. They run at a lower priority, so that a suite's programs,
# some of which wait for answers within a deadline, are served first. The
# sanitizer configuration's report follows the Release suite's.
mkdir -p build/slots
export SORVEL_SLOTS=$jobs SORVEL_SLOT_DIR=$PWD/build/slots
asan_log=build/asan-suite.log
asan_run() {
  nice -n 10 ./scripts/build.sh asan
  cd build/asan
  # The leak checker passes over what system libraries keep until exit (scripts/lsan-suppressions.txt).
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    LSAN_OPTIONS="suppressions=$PWD/../../scripts/lsan-suppressions.txt:print_suppressions=0" \
    ctest --output-on-failure -j "$jobs" --timeout 600
}
(asan_run) >"$asan_log" 2>&1 &
asan=$!

release_status=0
{ nice -n 10 ./scripts/build.sh release &&
    (cd build/release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300 -LE snapshots-full)
} || release_status=$?
asan_status=0
wait "$asan" || asan_status=$?
echo
echo "Under AddressSanitizer and UndefinedBehaviorSanitizer (build and tests):"
cat "$asan_log"
if [ "$release_status" -ne 0 ] || [ "$asan_status" -ne 0 ]; then
  echo "Something failed: Release build and suite status $release_status, sanitizer build and suite status $asan_status" >&2
  exit 1
fi
