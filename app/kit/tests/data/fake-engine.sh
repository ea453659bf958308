#!/bin/bash
# Stand-in for sorvel-engine in the kit's tests. It logs its arguments and
# replays what the test put in its test home (given as --home=FOLDER). Each
# file is looked for first in the folder named after the subcommand
# ("HOME/clean/stdout"), then in the home itself:
#   argv    written: the arguments after --home, each ended by a NUL byte
#   runs    appended: "begin ARGS" when a run starts and "end SUBCOMMAND"
#           before it exits on its own (ARGS joined by spaces); "ready
#           SUBCOMMAND" once its output is written (before any sleep)
#   stdout  printed on standard output as it is
#   stderr  printed on standard error as it is
#   gate    when present (a FIFO), the engine then waits for a line written
#           to it, as an engine held at its work, before any sleep or hold
#   sleep   when present, the engine then sleeps that many seconds (to be cancelled)
#   hold    when present, the engine then waits that many seconds (fractions
#           allowed) and ends on its own, as a slow engine does
#   spans   appended when a run ends on its own: "SUBCOMMAND START END", its
#           start and end in nanoseconds of the wall clock
#   status  the exit status (0 when absent); "kill" ends the engine with SIGKILL
# A test starts it hundreds of times, so it runs on the shell's own commands
# alone: no subshell, no other program but `sleep`.
home=
case "$1" in
  --home=*) home=${1#--home=}; shift ;;
  *) echo "fake engine: no test home" >&2; exit 99 ;;
esac
sub=$1
t0=${EPOCHREALTIME/./}000
for a in "$@"; do printf '%s\0' "$a"; done > "$home/argv"
echo "begin $*" >> "$home/runs"
# pick NAME: sets `picked` to the file NAME of the subcommand's folder, else of the home, else to nothing.
pick() {
  picked=
  if [ -n "$sub" ] && [ -f "$home/$sub/$1" ]; then picked=$home/$sub/$1; elif [ -f "$home/$1" ]; then picked=$home/$1; fi
}
# show FILE: prints FILE byte for byte (NUL bytes included).
show() {
  local chunk
  while IFS= read -r -d '' chunk; do printf '%s\0' "$chunk"; done < "$1"
  printf '%s' "$chunk"
}
pick stdout; out=$picked
pick stderr; err=$picked
pick sleep; nap=$picked
pick status; st=$picked
pick hold; hold=$picked
# Read now: the test may change the files once this run is ready.
[ -n "$hold" ] && read -r hold < "$hold"
[ -n "$out" ] && show "$out"
[ -n "$err" ] && show "$err" >&2
echo "ready $sub" >> "$home/runs"
if [ -n "$sub" ] && [ -p "$home/$sub/gate" ]; then
  read -r _ < "$home/$sub/gate"
fi
if [ -n "$nap" ]; then
  read -r nap < "$nap"
  exec sleep "$nap"
fi
[ -n "$hold" ] && sleep "$hold"
status=0
[ -n "$st" ] && read -r status < "$st"
[ "$status" = kill ] && kill -9 $$
echo "end $sub" >> "$home/runs"
echo "$sub $t0 ${EPOCHREALTIME/./}000" >> "$home/spans"
exit "$status"
