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
# (the prompt and the success verdict); then the main window once more on a
# screen scaled by two.  Needs a build (scripts/build.sh, or
# the targets rv-screenshots and doorlock-sim) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/lab/lab.sh" --devices 3 -- bash -c '
  set -euo pipefail
  top="$1"
  work=$(mktemp -d /tmp/relvanta-utility.XXXXXX)
  trap "rm -rf \"$work\"" EXIT
  cd "$work"
  python3 "$top/scripts/make-sample-hex.py" "$work/RUViRiduz.Hex"
  RV_SIM="$top/build/sim/doorlock-sim" QT_QPA_PLATFORM=offscreen \
      "$top/build/tests/tools/rv-screenshots" "$top/docs" "$work/RUViRiduz.Hex"
  RV_SIM="$top/build/sim/doorlock-sim" QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 \
      "$top/build/tests/tools/rv-screenshots" --scaled "$top/docs"
' shots "$top"
