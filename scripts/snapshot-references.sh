#!/usr/bin/env bash
# Makes the last snapshot check's halved images and layout files the
# references it compares with: build/release/snapshots/last/ci/ (left by
# `ctest -R Snapshot`) and build/release/snapshots/last/full/ (left by
# `ctest -L snapshots-full`), whichever exist. Commit them with the reason
# the pages changed.
set -euo pipefail
cd "$(dirname "$0")/.."
found=0
for set in ci full; do
  from=build/release/snapshots/last/$set
  to=app/ui/devtools/tests/snapshots/reference/$set
  [ -d "$from" ] || continue
  found=1
  rm -rf "$to"
  mkdir -p "$to"
  cp "$from"/*.png "$from"/*-layout.json "$to"/
  echo "references of the $set set updated from $from ($(ls "$from"/*.png | wc -l) images)"
done
[ "$found" = 1 ] || { echo "no snapshot check has run: ctest -R Snapshot first" >&2; exit 1; }
