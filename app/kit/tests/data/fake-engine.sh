#!/bin/sh
# Stand-in for sorvel-engine in the kit's tests. It logs its arguments and
# replays what the test put in its test home (given as --home=FOLDER):
#   argv    written: the arguments after --home, each ended by a NUL byte
#   stdout  printed on standard output as it is
#   stderr  printed on standard error as it is
#   sleep   when present, the engine then sleeps that many seconds (to be cancelled)
#   status  the exit status (0 when absent); "kill" ends the engine with SIGKILL
home=
case "$1" in
  --home=*) home=${1#--home=}; shift ;;
  *) echo "fake engine: no test home" >&2; exit 99 ;;
esac
for a in "$@"; do printf '%s\0' "$a"; done > "$home/argv"
[ -f "$home/stdout" ] && cat "$home/stdout"
[ -f "$home/stderr" ] && cat "$home/stderr" >&2
[ -f "$home/sleep" ] && exec sleep "$(cat "$home/sleep")"
status=$(cat "$home/status" 2>/dev/null || echo 0)
[ "$status" = kill ] && kill -9 $$
exit "$status"
