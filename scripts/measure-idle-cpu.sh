#!/usr/bin/env bash
# Measures the CPU the idle utility uses: starts it in a lab under a virtual
# display, lets it settle, and reads its CPU time from /proc over a window.
# Prints the share of one core.  Needs a build (scripts/build.sh) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}

exec "$top/lab/lab.sh" --devices 0 -- bash -c '
  set -euo pipefail
  top="$1"; seconds="$2"
  work=$(mktemp -d)
  cd "$work"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$top/build/relvanta-utility" &
  runner=$!
  pid=""
  for _ in $(seq 100); do
    pid=$(pgrep -n -f "^$top/build/relvanta-utility" || true)
    [ -n "$pid" ] && [ -s OVDs.Log ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "the utility did not start"; exit 1; }
  sleep 3
  # CPU time of all the utility'"'"'s threads, in nanoseconds.
  cpu() { cat /proc/$pid/task/*/schedstat | awk "{ s += \$1 } END { print s }"; }
  start=$(cpu); t0=$(date +%s%N)
  sleep "$seconds"
  end=$(cpu); t1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  awk -v s="$start" -v e="$end" -v t0="$t0" -v t1="$t1" \
    "BEGIN { printf \"idle utility: %.2f%% of one core over %.1f s (%.0f ms of CPU)\n\", 100 * (e - s) / (t1 - t0), (t1 - t0) / 1e9, (e - s) / 1e6 }"
  rm -rf "$work"
' measure "$top" "$seconds"
