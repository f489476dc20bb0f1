#!/usr/bin/env bash
# Renders the user guide's picture of the fleet program at work,
# docs/fleet-terminal.png: relvanta-fleet scan and status against the
# three simulated devices of the demo lab, one of them given the MAC
# address of another so that the scan marks it.  Needs a build (the
# targets relvanta-fleet, doorlock-sim and rv-terminal-picture) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/lab/lab.sh" --devices 4 -- bash -c '
  set -euo pipefail
  top="$1"
  work=$(mktemp -d /tmp/relvanta-fleet.XXXXXX)
  fourth=$(echo $LAB_DEV_ADDRS | tr " ," "\n\n" | sed -n 4p)
  ip netns exec "$LAB_DEV_NS" "$top/build/sim/doorlock-sim" --default-lab --addresses "$fourth" \
      --set 1:mac=02:52:56:22:10:03 --no-stdin --quiet &
  sim=$!
  trap "kill $sim; wait $sim || true; rm -rf \"$work\"" EXIT
  sleep 1
  cd "$work"
  {
    "$top/build/relvanta-fleet" scan 2>&1
    echo "\$ relvanta-fleet status Lobby"
    "$top/build/relvanta-fleet" status Lobby 2>&1 || true
  } > screen.txt
  QT_QPA_PLATFORM=offscreen "$top/build/tests/tools/rv-terminal-picture" \
      "$top/docs/fleet-terminal.png" "\$ relvanta-fleet scan" < screen.txt
' picture "$top"
