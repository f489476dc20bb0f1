# The test command's (scripts/test.sh) counting of what its stages ran: the
# tests of a ctest run, read from ctest's JUnit file, and the fuzz targets of
# a build tree.  Sourced by scripts/test.sh and by the test of this counting
# (tests/scripts/test_suite_counts.sh).  The stages add to the caller's
# totals: passed, failed, skipped, and status (1 once anything failed).
# shellcheck shell=bash disable=SC2034

# ctest_junit_counts FILE: "PASSED FAILED SKIPPED" over the tests of ctest's
# JUnit file (ctest --output-junit); status 1, printing nothing, when the
# file is missing, cannot be read or lists no test.  ctest writes a skipped
# test (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) and a test it could not
# run at all (its executable missing, a fixture that failed) alike as
# "notrun", and its file's own counts take both for skipped.  Only the first
# is a skip: a test that did not run is counted as failed, as ctest's own
# summary has it, and named on standard error.  A disabled test is skipped.
ctest_junit_counts() {
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ElementTree

try:
    cases = list(ElementTree.parse(sys.argv[1]).getroot().iter("testcase"))
except (OSError, ElementTree.ParseError):
    sys.exit(1)
if not cases:
    sys.exit(1)
passed = failed = skipped = 0
for case in cases:
    status = case.get("status")
    reason = case.find("skipped")
    reason = "" if reason is None else reason.get("message", "")
    if status == "run":
        passed += 1
    elif status == "disabled":
        skipped += 1
    elif status == "notrun" and (reason.startswith("SKIP_RETURN_CODE=")
                                 or reason == "SKIP_REGULAR_EXPRESSION_MATCHED"):
        skipped += 1
    else:
        failed += 1
        if status != "fail":
            print(f"ctest could not run {case.get('name')} ({reason or status})", file=sys.stderr)
print(passed, failed, skipped)
EOF
}

# run_ctest TREE CTEST-ARGUMENTS...: runs tests of one build tree and adds
# its counts from ctest's JUnit file: a test ctest reports as skipped (exit
# code 77, see tests/support/TestRunResult.h) or disabled is counted as
# skipped, never as passed; one it could not run ("Not Run") as failed.  A
# run that selects no test or leaves no JUnit file counts as one failure.
run_ctest() {
  local tree="$1"; shift
  local junit counts ran broke skips
  junit=$(mktemp --suffix=.xml)
  (cd "$tree" && ctest --output-junit "$junit" "$@") 2>&1 || status=1
  counts=$(ctest_junit_counts "$junit") || counts=""
  rm -f "$junit"
  if [ -z "$counts" ]; then
    echo "== ctest in $tree ran no test or left no results"
    failed=$((failed + 1)); status=1
    return
  fi
  read -r ran broke skips <<<"$counts"
  echo "== ctest in $tree: $ran passed, $broke failed, $skips skipped"
  passed=$((passed + ran))
  failed=$((failed + broke))
  skipped=$((skipped + skips))
  [ "$broke" -eq 0 ] || status=1
}

# run_fuzz_targets TREE SEEDS SECONDS [AT-ONCE]: runs each fuzz target (an
# executable fuzz_*) of the build tree for SECONDS, starting from its seed
# inputs in SEEDS/<target>, each a test of its own, AT-ONCE of them side by
# side (1 unless given; each fuzzer works on one processor); a target
# without seed inputs fails.  A tree without any fuzz target counts as one
# failure: the fuzz build made nothing to run.  The verdicts are told in the
# targets' order.
run_fuzz_targets() {
  local tree="$1" seeds="$2" seconds="$3" at_once="${4:-1}"
  local targets target name work running=0 fuzz_failed=0
  targets=$(find "$tree" -type f -name "fuzz_*" -perm -u+x 2>/dev/null | sort || true)
  if [ -z "$targets" ]; then
    echo "fuzz: FAILED (no fuzz target in $tree)"
    failed=$((failed + 1)); status=1
    return
  fi
  work=$(mktemp -d)
  # The targets run in a shell of their own, whose waits see its own
  # children alone, never another background job of the caller's (the test
  # command's capture).
  (
    for target in $targets; do
      name=$(basename "$target")
      if [ ! -d "$seeds/$name" ] || [ -z "$(ls -A "$seeds/$name")" ]; then
        continue
      fi
      mkdir "$work/$name"
      cp "$seeds/$name"/* "$work/$name"/
      (
        ended=0
        "$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 \
          "$work/$name" >"$work/$name.log" 2>&1 || ended=$?
        echo "$ended" >"$work/$name.status"
      ) &
      running=$((running + 1))
      if [ "$running" -ge "$at_once" ]; then
        wait -n || true
        running=$((running - 1))
      fi
    done
    wait || true
  )
  for target in $targets; do
    name=$(basename "$target")
    if [ ! -f "$work/$name.status" ]; then
      echo "fuzz $name: FAILED (no seed inputs in $seeds/$name)"
      failed=$((failed + 1)); fuzz_failed=$((fuzz_failed + 1))
    elif [ "$(cat "$work/$name.status")" = 0 ]; then
      echo "fuzz $name: passed ($(grep -o 'Done [0-9]* runs' "$work/$name.log" | head -n1))"
      passed=$((passed + 1))
    else
      echo "fuzz $name: FAILED"; tail -n 40 "$work/$name.log"
      failed=$((failed + 1)); fuzz_failed=$((fuzz_failed + 1))
    fi
  done
  rm -rf "$work"
  [ "$fuzz_failed" -eq 0 ] || status=1
}
