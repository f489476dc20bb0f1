#!/usr/bin/env bash
# The test command's counting (tests/support/suite_counts.sh), run on a
# throwaway CMake project whose tests pass, fail, skip with 77 or by their
# output, are disabled, cannot run (an executable that does not exist, a
# fixture that failed), and on build trees with and without fuzz targets:
# what ctest could not run counts as failed, never as skipped, and a tree
# without fuzz targets fails its stage.
#
#   test_suite_counts.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/lab_processes.sh"
. "$here/../support/suite_counts.sh"

work=$(mktemp -d /tmp/rv-suite-counts.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(counts NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "exit 0")
add_test(NAME fails COMMAND sh -c "exit 1")
add_test(NAME skips COMMAND sh -c "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME says_skip COMMAND sh -c "echo nothing to do here")
set_tests_properties(says_skip PROPERTIES SKIP_REGULAR_EXPRESSION "nothing to do")
add_test(NAME disabled COMMAND sh -c "exit 0")
set_tests_properties(disabled PROPERTIES DISABLED TRUE)
add_test(NAME missing COMMAND ${CMAKE_BINARY_DIR}/no_such_test_program)
add_test(NAME setup_fails COMMAND sh -c "exit 1")
add_test(NAME needs_setup COMMAND sh -c "exit 0")
set_tests_properties(setup_fails PROPERTIES FIXTURES_SETUP prepared)
set_tests_properties(needs_setup PROPERTIES FIXTURES_REQUIRED prepared)
EOF
cmake -S "$work/project" -B "$work/tree" >/dev/null

problems=0
# expect WHAT PASSED FAILED SKIPPED STATUS COMMAND...: runs a stage's
# counting from zero and compares its totals.
expect() {
  local what="$1" want="$2 $3 $4 $5" got
  shift 5
  passed=0 failed=0 skipped=0 status=0
  "$@" >"$work/output" 2>&1
  got="$passed $failed $skipped $status"
  if [ "$got" = "$want" ]; then
    echo "ok: $what: $passed passed, $failed failed, $skipped skipped, status $status"
  else
    echo "FAIL: $what: passed failed skipped status are $got, expected $want; the stage said:" >&2
    cat "$work/output" >&2
    problems=$((problems + 1))
  fi
}

#                                                     passed failed skipped status
expect "a test that passes"                                1 0 0 0 run_ctest "$work/tree" -R '^passes$'
expect "a test that fails"                                 0 1 0 1 run_ctest "$work/tree" -R '^fails$'
expect "a skip by exit code 77"                            0 0 1 0 run_ctest "$work/tree" -R '^skips$'
expect "a skip by the test's output"                       0 0 1 0 run_ctest "$work/tree" -R '^says_skip$'
expect "a disabled test"                                   0 0 1 0 run_ctest "$work/tree" -R '^disabled$'
expect "Not Run: the executable does not exist"            0 1 0 1 run_ctest "$work/tree" -R '^missing$'
expect "Not Run: the fixture's setup failed"               0 2 0 1 run_ctest "$work/tree" -R '^needs_setup$'
expect "a run that selects no test"                        0 1 0 1 run_ctest "$work/tree" -R '^nothing$'
expect "every test at once"                                1 4 3 1 run_ctest "$work/tree"
grep -q "ctest could not run missing" "$work/output" \
  || { echo "FAIL: the test ctest could not run is not named" >&2; problems=$((problems + 1)); }

# Build trees with and without fuzz targets: a stand-in target that passes,
# one without seed inputs, and none at all.
mkdir -p "$work/fuzz/tests" "$work/seeds/fuzz_reader" "$work/empty/tests"
printf '#!/bin/sh\necho "Done 7 runs in 0 second(s)"\n' >"$work/fuzz/tests/fuzz_reader"
chmod +x "$work/fuzz/tests/fuzz_reader"
echo seed >"$work/seeds/fuzz_reader/one"
expect "a fuzz target with seed inputs that passes"        1 0 0 0 run_fuzz_targets "$work/fuzz" "$work/seeds" 1
expect "a fuzz target without seed inputs"                 0 1 0 1 run_fuzz_targets "$work/fuzz" "$work/empty" 1
expect "a fuzz build that made no target"                  0 1 0 1 run_fuzz_targets "$work/empty" "$work/seeds" 1
expect "a fuzz build folder that does not exist"           0 1 0 1 run_fuzz_targets "$work/none" "$work/seeds" 1

# Several targets two at a time: a slow one that passes, one that fails,
# one without seed inputs; each gets its own verdict, told in the targets'
# order whichever ended first.
mkdir -p "$work/many/tests" "$work/seeds/fuzz_slow" "$work/seeds/fuzz_breaks"
printf '#!/bin/sh
sleep 1
echo "Done 3 runs in 1 second(s)"
' >"$work/many/tests/fuzz_slow"
printf '#!/bin/sh
echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"
exit 1
' \
  >"$work/many/tests/fuzz_breaks"
cp "$work/fuzz/tests/fuzz_reader" "$work/many/tests/fuzz_unseeded"
chmod +x "$work/many/tests"/*
echo seed >"$work/seeds/fuzz_slow/one"
echo seed >"$work/seeds/fuzz_breaks/one"
# The caller's own background job (the test command's capture) runs on
# while the targets do: the stage waits for its targets alone.
sleep 60 &
callers_job=$!
expect "three fuzz targets, two at a time"                 1 2 0 1 run_fuzz_targets "$work/many" "$work/seeds" 1 2
if ! kill -0 "$callers_job" 2>/dev/null; then
  echo "FAIL: the fuzz stage waited for a background job of its caller's" >&2
  problems=$((problems + 1))
fi
kill "$callers_job" 2>/dev/null || true
wait "$callers_job" 2>/dev/null || true
if [ "$(grep -o '^fuzz fuzz_[a-z]*: [A-Za-z]*' "$work/output" | xargs)" != \
     "fuzz fuzz_breaks: FAILED fuzz fuzz_slow: passed fuzz fuzz_unseeded: FAILED" ]; then
  echo "FAIL: the verdicts of targets run side by side are not told in order:" >&2
  cat "$work/output" >&2
  problems=$((problems + 1))
fi

[ "$problems" -eq 0 ] || fail "$problems of the counts are wrong"
