#!/usr/bin/env bash
# Installs what is missing, builds the two programs in Release (never the
# tests) and starts the application Sorvel with the given arguments (for
# example --selftest).
# `./run.sh engine ARGS…` runs the engine instead (with no ARGS, a read-only
# scan of your home folder).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh release Sorvel sorvel-engine >&2
if [ "${1:-}" = engine ]; then
  shift
  if [ "$#" -eq 0 ]; then
    set -- scan
  fi
  exec ./build/release/bin/sorvel-engine "$@"
fi
exec ./build/release/bin/Sorvel "$@"
