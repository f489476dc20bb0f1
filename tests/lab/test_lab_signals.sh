#!/usr/bin/env bash
# lab/lab.sh stops when it is told to: sent TERM or INT, or when Ctrl-C
# reaches its process group, it ends the command it runs and every other
# process in the lab (one that ignores TERM too), removes both namespaces
# within a deadline and exits with 143 or 130; a lab with an uplink
# namespace (--uplink-devices) removes that one and its processes too.
# When the command ends by itself, its exit status is the script's.
#
#   test_lab_signals.sh LAB_SCRIPT
set -euo pipefail
. "$(dirname "$0")/../support/lab_processes.sh"
lab="$1"
[ "$(id -u)" = 0 ] || fail "must run as root (the lab uses network namespaces)"

# Each background job in a process group of its own, with INT not ignored:
# as a command started from a terminal.
set -m
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    stop_lab "$pid"
  done
}
trap cleanup EXIT

# A process in each namespace; the workstation's ignores TERM.
command='ip netns exec "$LAB_DEV_NS" sleep 1000 & trap "" TERM; exec sleep 1000'

# The same with the uplink namespace, which runs a process of its own.
uplink_command='ip netns exec "$LAB_UP_NS" sleep 1000 & '"$command"

# run_case SIGNAL TARGET STATUS [uplink]: TARGET "script" signals lab.sh
# alone, "group" its whole process group as Ctrl-C does.
run_case() {
  local signal="$1" target="$2" expected="$3" uplink="${4:-}" pid pids status processes=2
  if [ -n "$uplink" ]; then
    processes=3
    "$lab" --devices 1 --uplink-devices 1 -- bash -c "$uplink_command" &
  else
    "$lab" --devices 1 -- bash -c "$command" &
  fi
  pid=$!
  started+=("$pid")
  wait_until 30 "the lab of $pid runs a process in each namespace" \
    eval '[ "$(lab_pids "$pid" | wc -l)" -ge '"$processes"' ]'
  [ -z "$uplink" ] || [ "$(lab_namespaces "$pid" | wc -l)" = 3 ] ||
    fail "the lab of $pid has no uplink namespace"
  pids=$(lab_pids "$pid")

  if [ "$target" = group ]; then
    kill -"$signal" -- "-$pid"
  else
    kill -"$signal" "$pid"
  fi
  wait_until 20 "lab.sh ends after $signal to the $target" process_ended "$pid"
  set +e
  wait "$pid"
  status=$?
  set -e
  [ "$status" = "$expected" ] || fail "lab.sh exited with $status after $signal, not $expected"
  # shellcheck disable=SC2086
  wait_until 5 "every process of the lab ends after $signal to the $target" all_ended $pids
  wait_until 5 "the namespaces of the lab go after $signal to the $target" lab_gone "$pid"
  echo "ok: $signal to the $target: the lab and its processes are gone, status $status"
}

run_case TERM script 143
run_case INT script 130
run_case INT group 130
run_case TERM script 143 uplink

# A command that ends by itself gives its status, and the lab goes.
"$lab" --devices 1 -- sh -c 'exit 7' &
pid=$!
started+=("$pid")
set +e
wait "$pid"
status=$?
set -e
[ "$status" = 7 ] || fail "lab.sh exited with $status, not the command's 7"
lab_gone "$pid" || fail "the lab stays after its command's end"
echo "ok: the command's own end"
