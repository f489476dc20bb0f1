#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit, sequence, end-to-end and GUI
# tests (ctest; every test that opens a socket runs in a network lab of its
# own), then the fuzz targets for a bounded time under AddressSanitizer and
# UndefinedBehaviorSanitizer, then builds, installs, checks and removes the
# Debian package (tests/package/check-package.sh).  While the tests run, the
# machine's own interfaces are captured: any datagram or connection of the
# project seen there fails the run.  Must run as root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${RV_FUZZ_SECONDS:-30}

"$top/scripts/setup.sh"
"$top/scripts/build.sh"

echo "== building the fuzz targets (clang, ASan, UBSan)"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DRV_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build-fuzz" -j "$(nproc)"

# Watch the machine's own interfaces for anything of ours: the discovery,
# command, log and firmware ports, and the lab's address range.
capture=$(mktemp /tmp/rv-capture.XXXXXX)
tcpdump -i any -n -U -w "$capture" \
  'udp port 10004 or port 59999 or port 49999 or port 30998 or net 198.18.0.0/15' \
  >/dev/null 2>"$capture.log" &
tcpdump_pid=$!
trap 'kill $tcpdump_pid 2>/dev/null || true; rm -f "$capture" "$capture.log"' EXIT
sleep 1
if ! kill -0 "$tcpdump_pid" 2>/dev/null; then
  echo "the capture of the machine's own interfaces could not start:"; cat "$capture.log"
  exit 1
fi

status=0
echo "== ctest"
ctest_log=$(mktemp)
(cd "$top/build" && ctest --output-on-failure -j 2) | tee "$ctest_log" || status=1
ctest_total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$ctest_log" | tail -n1)
ctest_failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$ctest_log" | tail -n1)
rm -f "$ctest_log"

echo "== fuzz targets, ${fuzz_seconds} s each"
fuzz_failed=0
fuzz_passed=0
for target in $(find "$top/build-fuzz" -type f -name "fuzz_*" -perm -u+x | sort); do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  if "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=0 \
       "$corpus" >"$corpus.log" 2>&1; then
    echo "fuzz $name: passed ($(grep -o 'Done [0-9]* runs' "$corpus.log" | head -n1))"
    fuzz_passed=$((fuzz_passed + 1))
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$corpus.log"; fuzz_failed=$((fuzz_failed + 1))
  fi
  rm -rf "$corpus" "$corpus.log"
done
[ "$fuzz_failed" -eq 0 ] || status=1

echo "== the Debian package, installed and checked (then removed)"
package_log=$(mktemp)
"$top/tests/package/check-package.sh" "$top/build" | tee "$package_log" || status=1
package_passed=$(sed -n 's/^package checks: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$package_log" | tail -n1)
package_failed=$(sed -n 's/^package checks: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$package_log" | tail -n1)
rm -f "$package_log"

sleep 1
kill -INT $tcpdump_pid 2>/dev/null || true
wait $tcpdump_pid 2>/dev/null || true
seen=$(tcpdump -r "$capture" -n 2>/dev/null | wc -l)
echo "== capture on the machine's own interfaces during the tests: $seen packets of the project"
if [ "$seen" -ne 0 ]; then
  tcpdump -r "$capture" -n 2>/dev/null | head -n 20
  status=1
fi

capture_failed=0
[ "$seen" -eq 0 ] || capture_failed=1
passed=$(( ${ctest_total:-0} - ${ctest_failed:-0} + fuzz_passed + ${package_passed:-0} + 1 - capture_failed ))
failed=$(( ${ctest_failed:-0} + fuzz_failed + ${package_failed:-0} + capture_failed ))
[ -n "${ctest_total:-}" ] || failed=$((failed + 1))
[ -n "${package_failed:-}" ] || failed=$((failed + 1))
echo "total: $passed passed, $failed failed"
exit $status
