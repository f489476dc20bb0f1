#!/usr/bin/env bash
# Renders the main window (after a scan of three simulated devices), both
# about boxes, the monitor on the first device, the daylight-saving dialog,
# the monitor during a firmware load of the demo's sample image and a
# manufacturing run of the first device (the prompt and the success
# verdict) into docs/.  Needs a build (scripts/build.sh) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/lab/lab.sh" --devices 3 -- bash -c '
  set -euo pipefail
  top="$1"
  work=$(mktemp -d)
  ip netns exec "$LAB_DEV_NS" "$top/build/sim/doorlock-sim" --default-lab --no-stdin \
      --control "$work/sim-control.sock" --firmware-dir "$work" >/dev/null 2>&1 &
  sim=$!
  trap "kill $sim 2>/dev/null || true; rm -rf \"$work\"" EXIT
  sleep 0.5
  cd "$work"
  python3 "$top/scripts/make-sample-hex.py" "$work/RUViRiduz.Hex"
  QT_QPA_PLATFORM=offscreen "$top/build/tests/tools/rv-screenshots" "$top/docs" "$work/sim-control.sock" \
      "$work/RUViRiduz.Hex"
' shots "$top"
