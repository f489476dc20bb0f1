#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit, sequence, end-to-end and GUI
# tests (ctest; every test that opens a socket runs in a network lab of its
# own), the benchmarks (label "bench", on the plain tree only, one at a time,
# their figures printed), then the ctest suite without the benchmarks again
# built under AddressSanitizer with UndefinedBehaviorSanitizer (build-asan/),
# the tests that run threads (label "threads", the scan above all) built
# under ThreadSanitizer (build-tsan/), and the fuzz targets, each from its
# seed inputs (tests/fuzz/seeds/), for a bounded time under AddressSanitizer
# and UndefinedBehaviorSanitizer (build-fuzz/), then builds, installs, checks
# and removes the Debian package (tests/package/check-package.sh).  While the
# tests run, the machine's own interfaces are captured: any datagram or
# connection of the project seen there fails the run, and so does a capture
# that died before the end.  Prints how long each stage took, and last the
# line "total: N passed, M failed, K skipped" over every stage (a skipped
# test is not a passed one; a test ctest could not run, and a fuzz build
# without targets, are failed ones).  Must run as root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${RV_FUZZ_SECONDS:-20}
jobs=$(nproc)

# Stage clock: each stage's seconds, printed as it ends and again at the end.
stage_times=()
stage_name=""
stage_started=0
stage() {
  stage_end
  stage_name="$1"
  stage_started=$(date +%s)
  echo "== $stage_name"
}
stage_end() {
  if [ -n "$stage_name" ]; then
    local took=$(( $(date +%s) - stage_started ))
    stage_times+=("$(printf '%-42s %5d s' "$stage_name" "$took")")
    echo "== $stage_name took $took s"
  fi
  stage_name=""
}
run_started=$(date +%s)

# Every tree reuses compiled objects between runs when ccache is there.
# shellcheck source=scripts/ccache-env.sh
. "$top/scripts/ccache-env.sh"
# process_start, process_lives: the capture's process, told apart from a
# later one that is given its pid.
# shellcheck source=tests/support/lab_processes.sh
. "$top/tests/support/lab_processes.sh"
# run_ctest, run_fuzz_targets: the stages' counts.
# shellcheck source=tests/support/suite_counts.sh
. "$top/tests/support/suite_counts.sh"

stage "setup"
"$top/scripts/setup.sh"

stage "build"
"$top/scripts/build.sh"

stage "build fuzz targets (clang, ASan, UBSan)"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DRV_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$top/build-fuzz" -j "$jobs"

stage "build ctest suite (ASan, UBSan)"
cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRV_SANITIZE=address "${launcher[@]}" >/dev/null
cmake --build "$top/build-asan" -j "$jobs"

stage "build tests that run threads (TSan)"
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRV_SANITIZE=thread "${launcher[@]}" >/dev/null
mapfile -t thread_tests < <(grep -v '^$' "$top/build-tsan/thread-tests.txt")
cmake --build "$top/build-tsan" -j "$jobs" --target doorlock-sim "${thread_tests[@]}"
stage_end

# Watch the machine's own interfaces for anything of ours: the discovery,
# command, log and firmware ports, and the lab's address range.
capture=$(mktemp /tmp/rv-capture.XXXXXX)
tcpdump -i any -n -U -w "$capture" \
  'udp port 10004 or port 59999 or port 49999 or port 30998 or net 198.18.0.0/15' \
  >/dev/null 2>"$capture.log" &
tcpdump_pid=$!
# Its start time tells it from a later process that is given the same pid
# once it has ended and been collected.
tcpdump_start=$(process_start "$tcpdump_pid") || tcpdump_start=gone
capture_running() { process_lives "$tcpdump_pid" "$tcpdump_start"; }
trap 'if capture_running; then kill $tcpdump_pid 2>/dev/null || true; fi
      rm -f "$capture" "$capture.log"' EXIT
sleep 1
if ! capture_running; then
  echo "the capture of the machine's own interfaces could not start:"; cat "$capture.log"
  exit 1
fi

status=0
passed=0
failed=0
skipped=0

# Most tests wait on the lab's devices and their own timers far more than
# they compute (under ASan too the processors stand idle most of the
# time), and each lab test has a lab of its own: two tests a processor.
test_jobs=$((jobs * 2))

stage "ctest"
run_ctest "$top/build" --output-on-failure -j "$test_jobs" -LE bench

# The benchmarks one at a time on an otherwise idle machine, with all
# their output: their figures are what they are for.
stage "benchmarks (plain tree, one at a time)"
run_ctest "$top/build" -V -j 1 -L bench

# A sanitizer finding fails the test it happens in.  The tests that run an
# offscreen test again on a real desktop (label "desktop": Wayland, X11)
# check the platform, not the memory: under ASan the offscreen run stands
# for them.
stage "ctest (ASan, UBSan)"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/sanitizers/lsan.supp:print_suppressions=0"
run_ctest "$top/build-asan" --output-on-failure -j "$test_jobs" -LE "bench|desktop"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

stage "ctest (TSan, tests that run threads)"
export TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$top/tests/sanitizers/tsan.supp"
run_ctest "$top/build-tsan" --output-on-failure -j "$test_jobs" -L threads -LE bench
unset TSAN_OPTIONS

stage "fuzz targets, ${fuzz_seconds} s each"
run_fuzz_targets "$top/build-fuzz" "$top/tests/fuzz/seeds" "$fuzz_seconds" "$jobs"

stage "the Debian package, installed and checked (then removed)"
package_log=$(mktemp)
"$top/tests/package/check-package.sh" "$top/build" | tee "$package_log" || status=1
package_passed=$(sed -n 's/^package checks: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$package_log" | tail -n1)
package_failed=$(sed -n 's/^package checks: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$package_log" | tail -n1)
rm -f "$package_log"
if [ -z "$package_failed" ]; then
  failed=$((failed + 1)); status=1
else
  passed=$((passed + package_passed))
  failed=$((failed + package_failed))
fi

stage "capture check"
sleep 1
# A capture that ended before this stage saw only part of the run.
capture_lived=1
if ! capture_running; then
  capture_lived=0
  capture_status=0
  wait "$tcpdump_pid" 2>/dev/null || capture_status=$?
  if [ "$capture_status" -gt 128 ]; then
    capture_end="signal $((capture_status - 128)) ($(kill -l $((capture_status - 128)) 2>/dev/null))"
  else
    capture_end="exit status $capture_status"
  fi
  echo "== the capture of the machine's own interfaces died during the run ($capture_end); tcpdump said:"
  cat "$capture.log"
else
  kill -INT $tcpdump_pid 2>/dev/null || true
  wait $tcpdump_pid 2>/dev/null || true
fi
seen=$(tcpdump -r "$capture" -n 2>/dev/null | wc -l)
echo "== capture on the machine's own interfaces during the tests: $seen packets of the project"
if [ "$capture_lived" -eq 0 ]; then
  status=1
  failed=$((failed + 1))
elif [ "$seen" -ne 0 ]; then
  tcpdump -r "$capture" -n 2>/dev/null | head -n 20
  status=1
  failed=$((failed + 1))
else
  passed=$((passed + 1))
fi
stage_end

echo "== stage times"
printf '%s\n' "${stage_times[@]}"
printf '%-42s %5d s\n' "whole run" $(( $(date +%s) - run_started ))
echo "total: $passed passed, $failed failed, $skipped skipped"
exit $status
