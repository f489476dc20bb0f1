#!/usr/bin/env bash
# Renders the user guide's pictures of the fleet window into docs/, from
# the real window against simulated devices, in two labs one after the
# other.  First twelve devices of a site, one of them answering from its
# neighbour's address: docs/fleet-window.png (the table after the scan,
# four devices ticked), docs/fleet-window-firmware-question.png (what Load
# Firmware asks before anything is sent), docs/fleet-window-loading.png
# (the demo's sample image going into the ticked devices, their bars
# part-way) and docs/fleet-window-loaded.png (the load ended).  Then twelve
# factory-fresh devices sharing one address, commissioned in the grid:
# docs/fleet-window-commissioning.png (addresses, names and new keys
# filled, one address a duplicate), docs/fleet-window-commissioning-question.png
# (what Apply asks), docs/fleet-window-commissioning-applying.png (the
# Changes out, the devices restarting) and docs/fleet-window-commissioned.png
# (the plan applied).  Needs a build (the targets rv-fleet-window-pictures
# and doorlock-sim) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool="$top/build/tests/tools/rv-fleet-window-pictures"
"$top/lab/lab.sh" --devices 12 -- bash -c '
  set -euo pipefail
  top="$1"
  tool="$2"
  work=$(mktemp -d /tmp/relvanta-fleet-window.XXXXXX)
  trap "rm -rf \"$work\"" EXIT
  cd "$work"
  python3 "$top/scripts/make-sample-hex.py" "$work/RUViRiduz.Hex"
  RV_SIM="$top/build/sim/doorlock-sim" QT_QPA_PLATFORM=offscreen \
      "$tool" site "$top/docs" RUViRiduz.Hex
' pictures "$top" "$tool"
# The shared factory address and the addresses the plan gives.
exec "$top/lab/lab.sh" --devices 14 -- bash -c '
  set -euo pipefail
  top="$1"
  tool="$2"
  work=$(mktemp -d /tmp/relvanta-fleet-window.XXXXXX)
  trap "rm -rf \"$work\"" EXIT
  cd "$work"
  RV_SIM="$top/build/sim/doorlock-sim" QT_QPA_PLATFORM=offscreen \
      "$tool" commissioning "$top/docs"
' pictures "$top" "$tool"
