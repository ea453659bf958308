#!/usr/bin/env bash
# Fuzzes the engine's readers with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS] [PARALLEL]
#
# Each target starts from its seed corpus (engine/fuzz/corpus/TARGET) and
# keeps what it grows in build/fuzz/corpus/TARGET; a crash, hang or leak is
# written to build/fuzz/artifacts/TARGET/ and ends that target's run with a
# failure. SECONDS (default 600) is per target; PARALLEL targets (default 1)
# run at once. Installs clang and its libFuzzer runtime when missing.
# CI never runs this: ./test.sh only replays the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
targets_all=(json_records desktop_entry game_libraries env_expand plist proc_text)
which=${1:-all}
seconds=${2:-600}
parallel=${3:-1}

if [ "$which" = all ]; then
  targets=("${targets_all[@]}")
else
  targets=("$which")
fi

./scripts/install-missing.sh fuzz clang-14 libclang-rt-14-dev

./scripts/build.sh fuzz

run_one() {
  local t=$1
  local bin=build/fuzz/engine/fuzz/fuzz_$t
  [ -x "$bin" ] || { echo "fuzz: no target $t" >&2; return 2; }
  local work=build/fuzz/corpus/$t art=build/fuzz/artifacts/$t
  mkdir -p "$work" "$art"
  local status=0
  # New inputs go to the first folder; the seeds are read, never written.
  "$bin" "$work" "engine/fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$art/" -print_final_stats=1 >"build/fuzz/$t.log" 2>&1 || status=$?
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$t.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "build/fuzz/$t.log" | tail -1 || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $t: ${seconds}s, ${runs:-?} inputs, ${cov:-cov: ?}, nothing found"
  else
    echo "fuzz: $t: FOUND a fault (exit $status), see build/fuzz/$t.log and $art/"
  fi
  return "$status"
}

failed=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit "$failed"
