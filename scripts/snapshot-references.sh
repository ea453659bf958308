#!/usr/bin/env bash
# Makes the last snapshot check's halved images and layout files (left in
# build/release/snapshots/last/ by `ctest -R Snapshot` or
# `ctest -L snapshots-full`) the references the check compares with. Commit
# them with the reason the pages changed.
set -euo pipefail
cd "$(dirname "$0")/.."
from=build/release/snapshots/last
to=app/ui/devtools/tests/snapshots/reference
[ -d "$from" ] || { echo "no snapshot run in $from: run ctest -R Snapshot first" >&2; exit 1; }
mkdir -p "$to"
cp "$from"/*.png "$from"/*-layout.json "$to"/
echo "references updated from $from ($(ls "$from"/*.png | wc -l) images)"
