#!/usr/bin/env bash
# Builds the widget benchmark and measures the overview's processor use
# offscreen: 30 s with motion, then 30 s with reduced motion.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build/release --target widget-bench >/dev/null
QT_QPA_PLATFORM=offscreen build/release/bench/widget/widget-bench "${1:-30}"
