#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs sorvel-engine with the
# given arguments (with none, a read-only scan of your home folder).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh release >&2
if [ "$#" -eq 0 ]; then
  set -- scan
fi
exec ./build/release/engine/cli/sorvel-engine "$@"
