# Shell helpers for the tests of the lab and the demo scripts: the
# namespaces and processes of the lab that lab/lab.sh (pid PID) made, waits
# with a deadline, a process told apart from a later one with the same pid,
# and the check of how a simulator started through a script ended.
# Sourced by the test scripts, and by scripts/test.sh for the liveness of
# its capture.

# The namespaces of the lab made by lab.sh with this pid.
lab_namespaces() {
  ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^rv$1-[0-9a-f]{4}-(ws|dev|up)$" || true
}

# The processes running inside the lab made by lab.sh with this pid.
lab_pids() {
  local ns
  for ns in $(lab_namespaces "$1"); do
    ip netns pids "$ns" 2>/dev/null || true
  done
}

# Whether the process has ended: gone, or a zombie not yet collected.
process_ended() {
  local state
  state=$(sed -n 's/^.*) \([A-Za-z]\).*$/\1/p' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}

# process_fields PID: the fields of /proc/PID/stat after the command name
# (which may hold blanks and brackets): the state first, the start time
# (clock ticks after boot) twentieth; status 1 once the process is gone.
process_fields() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  echo "${stat##*) }"
}

# The start time of the process; status 1 once it is gone.  A process that
# ends and a later one that is given its pid differ in it.
process_start() {
  local fields
  fields=$(process_fields "$1") || return 1
  # shellcheck disable=SC2086
  set -- $fields
  [ $# -ge 20 ] || return 1
  echo "${20}"
}

# process_lives PID START: whether the process with this pid that started at
# START (process_start) still runs: neither gone nor a zombie, nor a later
# process that was given the same pid.
process_lives() {
  local start="$2" fields
  fields=$(process_fields "$1") || return 1
  # shellcheck disable=SC2086
  set -- $fields
  [ $# -ge 20 ] && [ "${20}" = "$start" ] && [ "$1" != Z ] && [ "$1" != X ]
}

# Whether every one of the processes has ended.
all_ended() {
  local pid
  for pid in "$@"; do
    process_ended "$pid" || return 1
  done
}

# Whether the lab made by lab.sh with this pid is gone.
lab_gone() {
  [ -z "$(lab_namespaces "$1")" ]
}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; after
# SECONDS the test fails, naming WHAT.
wait_until() {
  local deadline=$(($(date +%s) + $1)) what="$2"
  shift 2
  until "$@"; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "FAIL: $what (not within the deadline)" >&2
      return 1
    fi
    sleep 0.1
  done
}

# fail TEXT: the test fails with the text.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# End of a test: stops a lab.sh (pid PID) that is still running, and kills
# the processes of its lab in case it does not stop on TERM.
stop_lab() {
  process_ended "$1" && return 0
  kill -TERM "$1" 2>/dev/null || true
  # shellcheck disable=SC2046
  kill -9 $(lab_pids "$1") 2>/dev/null || true
}

# The lines that open a report of AddressSanitizer, LeakSanitizer,
# UndefinedBehaviorSanitizer or ThreadSanitizer, as the launchers of the C++
# tests know them (tests/support/SanitizerReport.h).
sanitizer_markers=(
  "ERROR: AddressSanitizer" "ERROR: LeakSanitizer" "WARNING: ThreadSanitizer"
  "ERROR: ThreadSanitizer" "SUMMARY: UndefinedBehaviorSanitizer" ": runtime error: "
)

# sanitizer_report FILE: prints the sanitizer report in the console file,
# from the line before its first report line to the end (at most 60 lines);
# status 1 when it holds none.
sanitizer_report() {
  local patterns=() marker first
  for marker in "${sanitizer_markers[@]}"; do patterns+=(-e "$marker"); done
  first=$(grep -n -F "${patterns[@]}" "$1" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$first" ] || return 1
  tail -n +"$((first > 1 ? first - 1 : 1))" "$1" | head -n 60
}

# check_sim_end END-FILE CONSOLE-FILE WHAT: the test fails unless the
# simulator that tests/support/sim_end_recorder.sh ran (recording to
# END-FILE, its standard error in CONSOLE-FILE) exited with status 0 and left
# no sanitizer report: as the tests' own simulator launcher judges its end.
check_sim_end() {
  local end="$1" console="$2" what="$3" status report
  status=$(cat "$end" 2>/dev/null) || status=""
  report=$(sanitizer_report "$console") || report=""
  if [ -z "$status" ]; then
    echo "FAIL: the simulator of $what recorded no end (killed outright?); its console ends:" >&2
    tail -n 40 "$console" >&2
    exit 1
  fi
  if [ "$status" != 0 ] || [ -n "$report" ]; then
    if [ "$status" -gt 128 ]; then
      status="signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null))"
    else
      status="exit status $status"
    fi
    if [ -n "$report" ]; then
      echo "FAIL: the simulator of $what ended with $status; a sanitizer report in its console:" >&2
      echo "$report" >&2
    else
      echo "FAIL: the simulator of $what ended with $status; its console ends:" >&2
      tail -n 40 "$console" >&2
    fi
    exit 1
  fi
}
