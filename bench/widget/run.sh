#!/usr/bin/env bash
# Builds the widget benchmark and measures the overview's processor use
# offscreen: 30 s with motion, then 30 s with reduced motion.
# Usage: bench/widget/run.sh [SECONDS]      (30 by default)
# APP_CPU (7 by default) pins the benchmark to that processor. Each figure
# shows the machine's load average when it was taken: repeat a figure taken
# under load.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build/release --target widget-bench >/dev/null
echo "load before: $(cut -d' ' -f1 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen taskset -c "${APP_CPU:-7}" build/release/bench/widget/widget-bench "${1:-30}"
echo "load after: $(cut -d' ' -f1 /proc/loadavg)"
