#!/usr/bin/env bash
# Renders the main window (after a scan of three simulated devices), both
# about boxes, the monitor on the first device and the daylight-saving dialog
# into docs/.  Needs a build (scripts/build.sh) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/lab/lab.sh" --devices 3 -- bash -c '
  set -euo pipefail
  top="$1"
  ip netns exec "$LAB_DEV_NS" "$top/build/sim/doorlock-sim" --default-lab --no-stdin >/dev/null 2>&1 &
  sim=$!
  trap "kill $sim 2>/dev/null || true" EXIT
  sleep 0.5
  work=$(mktemp -d)
  cd "$work"
  QT_QPA_PLATFORM=offscreen "$top/build/tests/tools/rv-screenshots" "$top/docs"
  rm -rf "$work"
' shots "$top"
