#!/usr/bin/env bash
# Runs the built utility with each command-line option, without a display:
# --help and --version print and exit 0, anything else is refused on
# standard error with exit status 2, and none of them opens a window.
#   test_command_line_options.sh UTILITY
set -u
utility="$1"
failures=0

# check ARGS... -- EXPECTED_STATUS STREAM PATTERN: runs the utility with ARGS
# (no display, 10 s at most) and checks its status and what it printed.
check() {
  local args=() status out err
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  local want_status="$1" stream="$2" pattern="$3"
  out=$(mktemp); err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$utility" "${args[@]}" >"$out" 2>"$err"
  status=$?
  local text
  if [ "$stream" = stdout ]; then text=$(cat "$out"); else text=$(cat "$err"); fi
  if [ "$status" -ne "$want_status" ]; then
    echo "FAIL ${args[*]}: status $status, expected $want_status; stderr: $(cat "$err")"; failures=$((failures + 1))
  elif ! grep -qE -- "$pattern" <<<"$text"; then
    echo "FAIL ${args[*]}: $stream lacks /$pattern/: $text"; failures=$((failures + 1))
  elif [ "$stream" = stdout ] && [ -s "$err" ]; then
    echo "FAIL ${args[*]}: unexpected standard error: $(cat "$err")"; failures=$((failures + 1))
  elif [ "$stream" = stderr ] && [ -s "$out" ]; then
    echo "FAIL ${args[*]}: a refusal printed on standard output: $(cat "$out")"; failures=$((failures + 1))
  else
    echo "ok   ${args[*]}"
  fi
  rm -f "$out" "$err"
}

check --help -- 0 stdout '^Usage: relvanta-utility'
check -h -- 0 stdout '--data-folder'
check --version -- 0 stdout '^relvanta-utility \(Relvanta Utility\) [0-9]+\.[0-9]+'
check --data-folder --help -- 0 stdout '^Usage: relvanta-utility'
check --frobnicate -- 2 stderr "^relvanta-utility: unknown option '--frobnicate'"
check -x -- 2 stderr "unknown option '-x'"
check stray-file -- 2 stderr "unexpected argument 'stray-file'"
check --data-folder --nope -- 2 stderr "Try 'relvanta-utility --help'"
check -h -- 0 stdout '--interface NAME'
check --interface -- 2 stderr "option '--interface' needs an adapter name"

[ "$failures" -eq 0 ]
