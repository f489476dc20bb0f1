#!/usr/bin/env bash
# The demo stops when it is told to: scripts/demo.sh (what scripts/run.sh
# runs after setting up and building) started without a display, sent TERM
# or INT, ends the utility, the virtual display and the simulator and
# removes its lab within a deadline, and exits with 143 or 130.  The
# simulator ends cleanly, as the tests' own launcher of it would require:
# exit status 0 and no sanitizer report in its console (the demo's sim.log).
#
#   test_demo_signals.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/../support/lab_processes.sh"
source_dir="$1"
build_dir=$(cd "$2" && pwd -P)
[ "$(id -u)" = 0 ] || fail "must run as root (the lab uses network namespaces)"
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed: skipped"; exit 77; }
utility="$build_dir/relvanta-utility"
simulator="$build_dir/sim/doorlock-sim"
[ -x "$utility" ] && [ -x "$simulator" ] || fail "build relvanta-utility and doorlock-sim first"
# The demo runs the simulator through the recorder of its end.
export RV_RECORDED_SIM="$simulator"
RV_SIM="$(cd "$(dirname "$0")/../support" && pwd)/sim_end_recorder.sh"
export RV_SIM

# Each background job in a process group of its own, with INT not ignored:
# as a command started from a terminal.
set -m
started=()
workdirs=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    stop_lab "$pid"
  done
  rm -rf "${workdirs[@]}"
}
trap cleanup EXIT

# Whether a process of the lab runs the program.
lab_runs() {
  local pid
  for pid in $(lab_pids "$1"); do
    [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$2" ] && return 0
  done
  return 1
}

demo_running() {
  lab_runs "$1" "$utility" && lab_runs "$1" "$simulator" && lab_runs "$1" "$(command -v Xvfb)"
}

run_case() {
  local signal="$1" expected="$2" work pid pids status
  work=$(mktemp -d /tmp/rv-demo-test-XXXXXX)
  workdirs+=("$work")
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM RV_SIM_END="$work/sim-end" \
    "$source_dir/scripts/demo.sh" --build-dir "$build_dir" --work-dir "$work" \
    >"$work/demo.out" 2>&1 &
  pid=$!
  started+=("$pid")
  wait_until 60 "the utility, the virtual display and the simulator run in the lab" \
    demo_running "$pid" || { cat "$work/demo.out" >&2; exit 1; }
  pids=$(lab_pids "$pid")

  kill -"$signal" "$pid"
  wait_until 20 "the demo ends after $signal" process_ended "$pid"
  set +e
  wait "$pid"
  status=$?
  set -e
  [ "$status" = "$expected" ] || fail "the demo exited with $status after $signal, not $expected"
  # shellcheck disable=SC2086
  wait_until 5 "the utility, the display and the simulator end after $signal" all_ended $pids
  wait_until 5 "the lab goes after $signal" lab_gone "$pid"
  [ -s "$work/OVDsDefault.Key" ] || fail "the demo supplies no default key file"
  check_sim_end "$work/sim-end" "$work/sim.log" "the demo ($signal)"
  echo "ok: $signal: the utility, the display, the simulator and the lab are gone, status $status"
}

run_case TERM 143
run_case INT 130
