# Shell helpers for the tests of the lab and the demo scripts: the
# namespaces and processes of the lab that lab/lab.sh (pid PID) made, and
# waits with a deadline.  Sourced by the test scripts, and by
# scripts/test.sh for process_ended.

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
