#!/usr/bin/env bash
# The real program's first view of a press sheet on a virtual X display of
# 1600 x 1200, timed from the View command to the picture on screen:
#
#     bench/first_view_screen.sh PROGRAM SHEET_FOLDER OUT_FOLDER [DISPLAY_NUMBER]
#
# PROGRAM is a built quarryview (this tree's or another's, for a before and
# after); SHEET_FOLDER holds the plates Sheet_C.tif, Sheet_M.tif, Sheet_Y.tif
# and Sheet_B.tif (bench_first_view makes them; QV_FIRST_VIEW_SHEET_DIR keeps
# them; links among them, relative ones too, are followed to the plates).
# The program runs on two of the cores this shell may use (the first two)
# on a fresh data root; through
# quarryview-remote a TIFF input is made on a folder of links to the plates,
# the options set to the fit view (levels under 192 dpi, no idle
# down-sampling), the four plates selected; the plates are then dropped from
# the page cache (posix_fadvise DONTNEED) and View is sent, while
# bench_first_view_screen (on a core of the rest, unpinned when there is
# none) logs every change of the screen until it
# has not changed for 6 s. Printed: when the page view last changed (the
# picture as it stays), when the screen last changed (the progress of the
# rest of the ladder and the page list's coverage), and the program's peak
# resident memory. Needs Xvfb, python3 and this tree's build/ (the remote
# command and the watcher; QV_BUILD names another build folder).
#
# With QV_WALK_AFTER=SECONDS an operator's walk begins that long after View
# (xdotool; while the rest of the ladder is still made, or after it): Actual
# Pixels, a jump in the navigator, two hand drags, Zoom In and Out, a second
# jump, Best Fit, a second apart; with QV_WALK=zoom instead Zoom In, Zoom In,
# Zoom Out, Zoom Out, Best Fit, two seconds apart; with QV_WALK=seps a click
# on Magenta in the page list (viewed alone), on Cyan, a double click on the
# page and View (every plate again), a click on Yellow, two seconds apart
# (the View click 0.4 s into its step). Printed for each step: how long after it
# the page view first and last changed before the next step.
set -euo pipefail
prog=$(readlink -f "$1")
sheet=$(readlink -f "$2")
out=$3
dn=${4:-148}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD:-$here/build}
remote=$build/src/quarryview-remote
watch=$build/bench/bench_first_view_screen
# The page view of the main window as it first opens on this screen.
view_rect=(16 66 864 623)
rm -rf "$out"
mkdir -p "$out"
root=$(mktemp -d /tmp/qv-first-view-screen.XXXXXX)
mkdir -p "$root"/{home,data,config,run,in}
chmod 700 "$root/run"
# A plate may be a link, relative to the sheet's folder: the input's link
# (or hard link) goes to the file itself, under the plate's own name.
for f in "$sheet"/Sheet_*.tif; do
  plate=$(readlink -f "$f")
  if [ ! -f "$plate" ]; then
    echo "first_view_screen: $f leads to no plate" >&2
    exit 1
  fi
  ln "$plate" "$root/in/$(basename "$f")" 2>/dev/null || ln -s "$plate" "$root/in/$(basename "$f")"
done
# Cores: the program on the first two this shell may use, the watcher on the
# next one when there is one (never on a core the system does not give us).
read -r -a cores < <(python3 -c "import os; print(*sorted(os.sched_getaffinity(0)))")
prog_cores=${cores[0]}
watch_pin=()
if [ "${#cores[@]}" -gt 1 ]; then prog_cores="${cores[0]},${cores[1]}"; fi
if [ "${#cores[@]}" -gt 2 ]; then watch_pin=(taskset -c "${cores[2]}"); fi
Xvfb ":$dn" -screen 0 1600x1200x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
pid=
cleanup() {
  # Only what this script started: another user's program of the same
  # binary is none of its business.
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
sleep 1
export DISPLAY=":$dn" QUARRYVIEW_HOME="$root/quarryview" QUARRYVIEW_INITIAL_ADMIN_PASSWORD=First-view-148 \
  XDG_RUNTIME_DIR="$root/run" HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/home/.cache" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QUARRYVIEW_RESOURCES QUARRYVIEW_ROOT_VOLUME QUARRYVIEW_VOLUMES QUARRYVIEW_SHARED_GROUP
sock=$root/run/quarryview/remote.sock
# taskset becomes the program (it execs it): $! is the program's own pid.
taskset -c "$prog_cores" "$prog" >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!
for _ in $(seq 300); do [ -S "$sock" ] && break; sleep 0.1; done
R() { "$remote" --socket "$sock" "$@" >>"$out/remote.log" 2>&1 || echo "quarryview-remote $*: $?" >>"$out/remote.log"; }
R vers
for _ in $(seq 50); do
  rc=0
  "$remote" --socket "$sock" scrt >>"$out/remote.log" 2>&1 || rc=$?
  [ "$rc" != 8 ] && break
  sleep 0.2
done
R optn workspacesize 256
R optn defaultview 2
R optn downsample 3
R optn idledownsample 1
R crea tiff --default --in "$root/in" --filter '%j_%~{_}c.tif[f]'
R init
for f in "$root"/in/Sheet_*.tif; do R add1 --select "$(basename "$f")"; done
R cmmt
sleep 4
python3 - "$root"/in/*.tif <<'PY'
import os, sys
for p in sys.argv[1:]:
    fd = os.open(p, os.O_RDONLY)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)
PY
${watch_pin[@]+"${watch_pin[@]}"} "$watch" "$out/screen.log" 120 "${view_rect[@]}" &
watcher=$!
sleep 0.5
date +%s.%N >"$out/view.txt"
R view
if [ -n "${QV_WALK_AFTER:-}" ]; then
  sleep "$QV_WALK_AFTER"
  gap=0.9
  [ "${QV_WALK:-}" = zoom ] || [ "${QV_WALK:-}" = seps ] && gap=2.0
  step() {
    echo "$(date +%s.%N) $1" >>"$out/steps.txt"
    shift
    "$@"
    sleep "$gap"
  }
  drag() {
    xdotool mousemove 448 377 mousedown 1
    for _ in $(seq 10); do
      xdotool mousemove_relative -- "$1" "$2"
      sleep 0.02
    done
    xdotool mouseup 1
  }
  # The navigator's tab, then the steps; the points lie on the window as it
  # first opens on this screen (the navigator's on the sheet's first page).
  xdotool mousemove 1102 480 click 1
  sleep 0.3
  if [ "${QV_WALK:-}" = seps ]; then
    # The page list's rows as they first stand: the page, then its plates.
    step "Magenta alone" xdotool mousemove 957 237 click 1
    step "Cyan alone" xdotool mousemove 957 222 click 1
    step "all plates again" eval "xdotool mousemove 957 191 click --repeat 2 --delay 80 1; sleep 0.3; xdotool mousemove 918 413 click 1"
    step "Yellow alone" xdotool mousemove 957 252 click 1
  elif [ "${QV_WALK:-}" = zoom ]; then
    step "Zoom In (from fit)" xdotool key ctrl+plus
    step "Zoom In again" xdotool key ctrl+plus
    step "Zoom Out" xdotool key ctrl+minus
    step "Zoom Out" xdotool key ctrl+minus
    step "Best Fit" xdotool key ctrl+0
  else
    step "Actual Pixels" xdotool key ctrl+1
    step "navigator jump" xdotool mousemove 912 520 click 1
    step "hand drag" drag -20 -12
    step "hand drag back" drag 20 12
    step "Zoom In" xdotool key ctrl+plus
    step "Zoom Out" xdotool key ctrl+minus
    step "navigator jump" xdotool mousemove 990 640 click 1
    step "Best Fit" xdotool key ctrl+0
  fi
  echo "$(date +%s.%N) end" >>"$out/steps.txt"
fi
while sleep 1; do
  kill -0 "$watcher" 2>/dev/null || break
  python3 -c "import sys,time; l=open('$out/screen.log').read().split(); sys.exit(0 if l and time.time()-float(l[-3])>6 else 1)" && break
done
touch "$out/screen.log.stop"
wait "$watcher" || true
grep VmHWM "/proc/$pid/status" >"$out/peak.txt" 2>/dev/null || true
R quit
sleep 1
kill "$pid" 2>/dev/null || true
pid=
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
view = float(open(out + "/view.txt").read())
rows = [l.split() for l in open(out + "/screen.log")]
final, stay = rows[-1][2], None
for t, _, v in rows:
    if v == final:
        stay = float(t) - view if stay is None else stay
    else:
        stay = None
peak = open(out + "/peak.txt").read().split()
print("page view as it stays %.2f s after View; last change of the screen %.2f s; peak %s" %
      (stay, float(rows[-1][0]) - view, (peak[1] + " kB") if len(peak) > 1 else "unknown"))
try:
    steps = [l.rstrip("\n").split(" ", 1) for l in open(out + "/steps.txt")]
except OSError:
    steps = []
changes, last = [], None
for t, _, v in rows:
    if v != last:
        changes.append(float(t))
        last = v
for (t0, name), (t1, _) in zip(steps, steps[1:]):
    a, b = float(t0), float(t1)
    within = [t - a for t in changes if a <= t < b]
    print("  %-16s at %5.2f s: page view changed %s" % (name, a - view, "after %.3f s, last at %.3f s" %
          (within[0], within[-1]) if within else "not at all"))
PY
