#!/usr/bin/env bash
# Installs those of the Debian packages named that are not installed yet,
# for scripts that need a tool beyond the project's own dependencies.
# Usage: install-missing.sh WHO PACKAGE…   (WHO names the caller in the message)
set -euo pipefail
who=$1
shift
need=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
[ "${#need[@]}" -gt 0 ] || exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "$who: installing ${need[*]}" >&2
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
