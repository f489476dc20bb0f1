#!/usr/bin/env bash
# Renders every picture of the user guide into docs/, from the real program
# against three simulated devices: the main window after a scan, both about
# boxes, the monitor on the first device, its daylight-saving, energize-time,
# event address and log-port dialogs, the save box of Get Log and the monitor
# after a completed Get Log, the open box of Firmware Load and the monitor
# during a firmware load of the demo's sample image, the key prompt of the
# encrypting device and its configuration dialog, failure boxes (missing
# default key, a file that is no HEX file, a damaged HEX record, a device
# that stops answering commands) and a manufacturing run of the first device
# (the prompt and the success verdict).  Needs a build (scripts/build.sh, or
# the targets rv-screenshots and doorlock-sim) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/lab/lab.sh" --devices 3 -- bash -c '
  set -euo pipefail
  top="$1"
  work=$(mktemp -d /tmp/relvanta-utility.XXXXXX)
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
