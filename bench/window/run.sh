#!/usr/bin/env bash
# What the main window costs, as a new user meets it: the built app on a
# throwaway home, store and session bus, under Xvfb with openbox (both
# installed when missing), the window 1180 x 760, the onboarding finished
# with the keyboard, the window active and nobody touching it. Prints
#
#   - for each module page (Ctrl+1 ... Ctrl+0) and the tune-up results: the
#     processor use of the app over SECONDS (utime + stime from
#     /proc/PID/stat, % of one core), its resident memory, and the time from
#     the page-switch key to the first frame of the transition;
#   - the tools page regrouping its cards once a second (a star, then the
#     window going between 1180 and 980 wide), and what one regroup costs
#     over the page at rest;
#   - the same use during a scan, with motion reduced and minimised;
#   - the time from starting the program to its first frame (three starts).
#
# Each figure shows the machine's load average when it was taken, and the
# median time of a fixed piece of work timed once a second on the app's
# processor meanwhile (`probe_ms`): repeat a figure taken under load, or
# whose probes took much longer than the run's quickest (printed last). The
# engine is the tests' stand-in replaying canned answers, so the pages are
# the same on every machine, and a scan runs until it is stopped. Never run
# by CI.
#
# Usage: bench/window/run.sh [SECONDS]      (20 by default)
# STARTS sets how many starts time the first window (3 by default);
# FIRST_WINDOW_ONLY=1 stops after them; STEP_LOG=1 prints each start's
# step log (its stamps, page faults and processor time at the first frame).
# APP_CPU and X_CPU (7 and 6 by default) pin the app and the X server; the
# benchmark itself runs on the other processors it was given, if any;
# SORVEL_APP names another build of the app to measure (one without the
# timing messages shows when its window maps instead of its first frame,
# and no page-switch times).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
seconds=${1:-20}
app_cpu=${APP_CPU:-7}
x_cpu=${X_CPU:-6}

./scripts/install-missing.sh bench/window xvfb openbox xdotool dbus-daemon

# The benchmark's own processes (the polling of the app's log, the keys, the
# timing) keep off the app's and the X server's processors when there are
# others to run on, so they do not add to the times they measure.
cpu_list() {
  local part
  local -a parts
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
others=$(cpu_list "$(taskset -pc $$ | sed 's/.*: //')" | grep -vx -e "$app_cpu" -e "$x_cpu" | paste -sd, -)
[ -n "$others" ] && taskset -pc "$others" $$ >/dev/null

app_binary=${SORVEL_APP:-$repo/build/release/bin/Sorvel}
if [ -n "${SORVEL_APP:-}" ]; then
  cmake --build build/release --target window-bench-portal >/dev/null
else
  cmake --build build/release --target Sorvel window-bench-portal >/dev/null
fi

work=$(mktemp -d /tmp/sorvel-window-bench-XXXXXX)
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT

# The display, its window manager and a session bus with the stand-in portal.
display=:$((90 + RANDOM % 400))
taskset -c "$x_cpu" Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus.address" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus.address" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")
mkfifo "$work/portal.in"
build/release/bench/window/window-bench-portal <"$work/portal.in" >"$work/portal.out" &
pids+=($!)
exec 4>"$work/portal.in"
for _ in $(seq 50); do grep -q ready "$work/portal.out" 2>/dev/null && break; sleep 0.1; done

# A throwaway home and store, and the stand-in engine with its answers.
home=$work/home
mkdir -p "$home" "$work/h/.config" "$work/h/.local/share" "$work/h/.cache"
export APP_HOME=$home APP_STORE=$work/Sorvel.store HOME=$work/h XDG_CONFIG_HOME=$work/h/.config \
  XDG_DATA_HOME=$work/h/.local/share XDG_CACHE_HOME=$work/h/.cache
export SORVEL_ENGINE=$repo/app/kit/tests/data/fake-engine.sh
results=$repo/app/kit/tests/data/results
for answer in rules:rules system:system games:games clean:clean_report; do
  mkdir -p "$home/${answer%%:*}"
  cp "$results/${answer##*:}.json" "$home/${answer%%:*}/stdout"
done
mkdir -p "$home/scan"

export QT_LOGGING_RULES="sorvel.timing.debug=true"
export QT_MESSAGE_PATTERN='%{time yyyy-MM-ddThh:mm:ss.zzz} %{message}'

now_ms() { date +%s%3N; }
# The app log's first line matching $2 stamped at or after $1 (ms): its stamp.
logged_after() {
  local since=$1 pattern=$2 line stamp
  while IFS= read -r line; do
    stamp=$(date -d "${line%% *}" +%s%3N 2>/dev/null) || continue
    if [ "$stamp" -ge "$since" ]; then
      echo "$stamp"
      return
    fi
  done < <(grep -- "$pattern" "$work/app.log" 2>/dev/null || true)
}
wait_logged() {
  local since=$1 pattern=$2 stamp
  for _ in $(seq 200); do
    stamp=$(logged_after "$since" "$pattern")
    [ -n "$stamp" ] && { echo "$stamp"; return; }
    sleep 0.05
  done
}
start_app() {
  : >"$work/app.log"
  taskset -c "$app_cpu" "$app_binary" >>"$work/app.log" 2>&1 &
  app=$!
}
stop_app() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
load() { cut -d' ' -f1 /proc/loadavg; }
rss() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$app/status"; }
# A fixed piece of work timed on the app's processor, in ms. This machine's
# processors may be shared with work behind it that it is not told of (no
# stolen time shows in /proc/stat), and that time then counts as the
# programs' own: the same work can read up to about twice its use for
# seconds at a time. The probes, one a second while a figure is taken, show
# when that happened.
probe_ms() {
  local t0 t1
  t0=$(date +%s%N)
  taskset -c "$app_cpu" awk 'BEGIN { for (i = 0; i < 100000; i++) s += i * i }'
  t1=$(date +%s%N)
  awk -v ns=$((t1 - t0)) 'BEGIN {printf "%.1f\n", ns / 1e6}'
}
# Processor use of the app over $1 seconds, % of one core; the probes taken
# meanwhile go to $work/probes.
cpu_use() {
  local hz a b t0 t1 end
  hz=$(getconf CLK_TCK)
  : >"$work/probes"
  a=$(ticks)
  t0=$(date +%s%N)
  end=$((t0 + $1 * 1000000000))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    probe_ms >>"$work/probes"
    sleep 1
  done
  b=$(ticks)
  t1=$(date +%s%N)
  awk -v a="$a" -v b="$b" -v hz="$hz" -v ns=$((t1 - t0)) 'BEGIN {printf "%.1f", 100 * (b - a) / hz / (ns / 1e9)}'
}
# The median of the last figure's probes; `quickest` keeps the quickest
# probe of the run.
probe_median() { sort -n "$work/probes" | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print "-"}'; }
quickest=""
note_quickest() { quickest=$(cat "$work/probes" <(echo "$quickest") | sort -n | awk 'NF {print; exit}'); }
row() { printf '%-30s %8s %8s %12s %6s %8s\n' "$@"; }
# Measures the page shown now, settled, and prints its row.
measure() {
  local name=$1 switch=${2:--} use
  sleep 3  # entrances and the first samples settle
  use=$(cpu_use "$seconds")
  note_quickest
  row "$name" "$use" "$(rss)" "$switch" "$(load)" "$(probe_median)"
  last_use=$use
}
# Presses $1 and prints the ms from the key to the transition's first frame.
switch_to() {
  local t0 stamp
  t0=$(now_ms)
  press "$1"
  stamp=$(wait_logged "$t0" "page switch: first frame")
  if [ -n "$stamp" ]; then echo $((stamp - t0)); else echo "-"; fi
}

# Waits for the app's first frame (or, from a build that does not say, for
# its window to map) and prints the ms since $1.
first_window() {
  local since=$1 stamp mapped=""
  for _ in $(seq 400); do
    stamp=$(logged_after "$since" "first frame")
    if [ -n "$stamp" ]; then
      echo "$((stamp - since)) ms to the first frame"
      return
    fi
    if [ -z "$mapped" ] && xdotool search --onlyvisible --name '^Sorvel$' >/dev/null 2>&1; then mapped=$(now_ms); fi
    if [ -n "$mapped" ] && [ $(($(now_ms) - mapped)) -gt 3000 ]; then
      echo "$((mapped - since)) ms to the window mapping"
      return
    fi
    sleep 0.02
  done
  echo "no window"
}

starts=${STARTS:-3}
echo "Time to the first window, $starts starts:"
for run in $(seq "$starts"); do
  t0=$(now_ms)
  start_app
  echo "  start $run: $(first_window "$t0") (load $(load))"
  sleep 2
  if [ "${STEP_LOG:-0}" = 1 ]; then sed 's/^/    /' "$work/app.log"; fi
  stop_app
  rm -f "$APP_STORE"
done
[ "${FIRST_WINDOW_ONLY:-0}" = 1 ] && exit 0

start_app
first_window "$(now_ms)" >/dev/null
sleep 2
# Keys go through one xdotool that stays running, so a key costs no start of
# a program between the stamp and the key, and a chord's keys go without the
# pause xdotool otherwise leaves after each (12 ms, which the time from the
# key to the frame would count).
mkfifo "$work/keys"
xdotool - <"$work/keys" >/dev/null 2>&1 &
pids+=($!)
exec 5>"$work/keys"
press() { echo "key --delay 0 $1" >&5; }
window=$(xdotool search --onlyvisible --name '^Sorvel$' | head -1)
xdotool windowactivate --sync "$window"
for _ in 1 2 3 4; do  # the four onboarding cards
  press Return
  sleep 1
done
xdotool windowactivate --sync "$window"
sleep 1
echo
echo "Window $(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'), active: $(xdotool getactivewindow getwindowname)"
row "page" "cpu %" "RSS MB" "key→frame ms" "load" "probe ms"
switch=-
for key in 1 2 3 4 5 6 7 8 9 0; do
  switch=$(switch_to "ctrl+$key")
  measure "intro Ctrl+$key" "$switch"
done

# The tools page (shown last above) regrouping its cards once a second:
# the last tool's star (clicked once where it stands at 1180 x 760, then
# Space on it) taking its card to the second place and back, the others
# one place on; then the window going between 1180 and 980 wide (three
# columns and two). The line under each says what one regroup costs: the
# processor time it adds to the page at rest.
tools_rest=$last_use
regroups() {
  local name=$1 action=$2 use per
  ( while :; do $action; sleep 1; done ) &
  local every=$!
  sleep 3
  use=$(cpu_use "$seconds")
  kill "$every"
  wait "$every" 2>/dev/null || true
  note_quickest
  per=$(awk -v u="$use" -v r="$tools_rest" 'BEGIN {printf "%.0f ms a regroup", (u - r) * 10}')
  row "$name" "$use" "$(rss)" "-" "$(load)" "$(probe_median)"
  echo "    $per (at rest ${tools_rest} %)"
}
xdotool mousemove --window "$window" 821 618 click 1
sleep 1
press space  # back to the stored favourites
regroups "tools, a star a second" "press space"
narrow=1
resize_window() {
  if [ "$narrow" = 1 ]; then xdotool windowsize "$window" 980 760; else xdotool windowsize "$window" 1180 760; fi
  narrow=$((1 - narrow))
}
regroups "tools, 1180 <-> 980 a second" resize_window
xdotool windowsize "$window" 1180 760
xdotool mousemove --window "$window" 10 10

# The tune-up page while a scan runs (the stand-in engine waits to be
# stopped), then its results.
switch=$(switch_to ctrl+1)
echo 600 >"$home/scan/sleep"
press ctrl+r
measure "tune-up scanning" "$switch"
press ctrl+period
sleep 2
rm -f "$home/scan/sleep"
cp "$results/scan_report.json" "$home/scan/stdout"
press ctrl+r
sleep 3
measure "tune-up results"
switch=$(switch_to ctrl+2)
sleep 2
switch=$(switch_to ctrl+1)
measure "tune-up results (again)" "$switch"

echo reduce >&4
sleep 1
measure "results, motion reduced"
switch=$(switch_to ctrl+2)
measure "cleanup intro, motion reduced" "$switch"
echo motion >&4
switch=$(switch_to ctrl+1)
sleep 1
xdotool windowminimize "$window"
measure "minimised"
stop_app
echo
echo "Quickest probe of the run: $quickest ms. A figure whose probes took longer was taken while the"
echo "host ran other work on its processor, and its processor use reads high by up to as much."
