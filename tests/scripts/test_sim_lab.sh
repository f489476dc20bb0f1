#!/usr/bin/env bash
# The trainer's lab: scripts/sim-lab.sh [N] starts a lab whose simulated
# devices answer on the control socket it prints, and Ctrl-C (INT to its
# process group) or TERM stops the simulator, removes the lab and the
# socket, and ends it with 130 or 143, within deadlines.  The simulator ends
# cleanly, as the tests' own launcher of it would require: exit status 0
# and no sanitizer report.
#
#   test_sim_lab.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/../support/lab_processes.sh"
source_dir="$1"
build_dir=$(cd "$2" && pwd -P)
[ "$(id -u)" = 0 ] || fail "must run as root (the lab uses network namespaces)"
export RV_RECORDED_SIM="$build_dir/sim/doorlock-sim"
[ -x "$RV_RECORDED_SIM" ] || fail "build doorlock-sim first"
# sim-lab.sh runs the simulator through the recorder of its end.
RV_SIM="$(cd "$(dirname "$0")/../support" && pwd)/sim_end_recorder.sh"
export RV_SIM

# Each background job in a process group of its own, with INT not ignored:
# as a command started from a terminal.
set -m
work=$(mktemp -d /tmp/rv-sim-lab-test.XXXXXX)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do stop_lab "$pid"; done
  rm -rf "$work"
}
trap cleanup EXIT

# The answer of the control socket to one line.
ask() {
  timeout 10 python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(5); s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode()); data = b""
while not (data.endswith(b"ok\n") or b"error" in data):
    chunk = s.recv(4096)
    if not chunk: break
    data += chunk
sys.stdout.write(data.decode())' "$1" "$2"
}

# run_case ARGS SIGNAL STATUS NAMES...: starts sim-lab.sh with ARGS, checks
# the device names that `list` gives, stops it with SIGNAL and checks that
# it ends with STATUS and leaves nothing behind.
run_case() {
  local args="$1" signal="$2" status="$3" pid rc listing
  shift 3
  local control="$work/control-$signal.sock" log="$work/sim-lab-$signal.log"
  local end="$work/sim-end-$signal"
  # shellcheck disable=SC2086
  RV_SIM_END="$end" "$source_dir/scripts/sim-lab.sh" $args --control "$control" </dev/null \
    >"$log" 2>&1 &
  pid=$!
  started+=("$pid")
  wait_until 30 "the control socket of sim-lab.sh $args" test -S "$control" || { cat "$log"; exit 1; }
  listing=$(ask "$control" list)
  local names
  names=$(grep -oE ' name=("[^"]*"|[^ ]*)' <<<"$listing" | sed 's/^ name=//; s/"//g' | paste -sd, -)
  [ "$names" = "$(IFS=,; echo "$*")" ] || fail "sim-lab.sh $args plays '$names', expected '$(IFS=,; echo "$*")'"
  grep -q "^Control socket: $control$" "$log" || fail "sim-lab.sh $args does not print its control socket"
  grep -q "^Device addresses: 198\.18\.1\.1 " "$log" || fail "sim-lab.sh $args does not print the addresses"
  if [ "$signal" = INT ]; then kill -INT -- "-$pid"; else kill -TERM "$pid"; fi
  wait_until 15 "sim-lab.sh $args ends on $signal" process_ended "$pid" || exit 1
  rc=0; wait "$pid" || rc=$?
  [ "$rc" = "$status" ] || fail "sim-lab.sh $args ended with $rc on $signal, expected $status"
  wait_until 5 "the lab of sim-lab.sh $args is removed" lab_gone "$pid" || exit 1
  [ ! -e "$control" ] || fail "sim-lab.sh $args leaves its control socket behind"
  # The simulator's console is sim-lab.sh's terminal.
  check_sim_end "$end" "$log" "sim-lab.sh $args"
  echo "ok: sim-lab.sh $args plays $*; $signal ends it with $status"
}

run_case "" TERM 143 "Lobby" "Server Room" "Loading Dock"
run_case "2" INT 130 "Door 001" "Door 002"
