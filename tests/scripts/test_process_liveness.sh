#!/usr/bin/env bash
# The liveness of a process that the test command watches (its capture of
# the machine's own interfaces, tests/support/lab_processes.sh's
# process_lives): a process runs until it ends, is a zombie or is
# collected, and a later process that is given its pid does not pass for
# it.  The pid is handed out again on purpose, in a pid namespace of the
# test's own (its ns_last_pid), so that the machine's pids are not touched.
#
#   test_process_liveness.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/lab_processes.sh"
[ "$(id -u)" = 0 ] || fail "must run as root (a pid namespace of its own)"

if [ "${1:-}" != --inside ]; then
  exec unshare --pid --fork --mount-proc -- bash "$0" --inside
fi

problems=0
check() {
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what" >&2
    problems=$((problems + 1))
  fi
}
not() { ! "$@"; }

sleep 300 &
first=$!
first_start=$(process_start "$first")
check "a running process lives" process_lives "$first" "$first_start"
kill -STOP "$first"
check "a stopped process lives" process_lives "$first" "$first_start"
kill -KILL "$first"
wait_until 5 "the killed process is a zombie or gone" process_ended "$first"
check "a killed process no longer lives" not process_lives "$first" "$first_start"
wait "$first" || true
check "a collected process does not live" not process_lives "$first" "$first_start"

# The next process started gets the pid of the first (nothing else forks in
# between: echo and the redirection are the shell's own).  Outside a test a
# pid comes back only once the counter has gone round, long after; here a
# moment passes first, so that the two start in different clock ticks.
sleep 0.05
echo $((first - 1)) >/proc/sys/kernel/ns_last_pid
sleep 300 &
second=$!
[ "$second" = "$first" ] || fail "the pid $first was not handed out again (got $second)"
check "the later process with the same pid is alive" not process_ended "$second"
check "the later process with the same pid does not pass for the first" \
  not process_lives "$first" "$first_start"
check "the later process lives by its own start" process_lives "$second" "$(process_start "$second")"
kill "$second"
wait "$second" || true

[ "$problems" -eq 0 ] || fail "$problems of the liveness checks are wrong"
