#!/usr/bin/env bash
# Builds the monitor benchmark and runs it on the disk benchmark's tree
# (written once by bench/bench.py's generator into /tmp/sorvel-bench-tree).
set -euo pipefail
cd "$(dirname "$0")/../.."
tree=${1:-/tmp/sorvel-bench-tree}
if [ ! -f "$tree/.tree-version" ]; then
  python3 -c "import sys; sys.path.insert(0, 'bench'); import bench; bench.build_tree(sys.argv[1])" "$tree"
fi
cmake --build build/release --target monitor-bench >/dev/null
build/release/bench/monitor/monitor-bench "$tree"
