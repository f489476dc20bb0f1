#!/usr/bin/env bash
# Renders the user guide's pictures of the fleet program at work:
# docs/fleet-terminal.png, relvanta-fleet scan and status against the
# three simulated devices of the demo lab, one of them given the MAC
# address of another so that the scan marks it; and
# docs/fleet-commissioning.png, a dry run of a commissioning plan for
# three factory-fresh devices that share one address.  Needs a build (the
# targets relvanta-fleet, doorlock-sim and rv-terminal-picture) and root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/lab/lab.sh" --devices 4 -- bash -c '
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

exec "$top/lab/lab.sh" --devices 4 -- bash -c '
  set -euo pipefail
  top="$1"
  work=$(mktemp -d /tmp/relvanta-fleet.XXXXXX)
  set -- $LAB_DEV_ADDRS
  ip netns exec "$LAB_DEV_NS" "$top/build/sim/doorlock-sim" --share-addresses --addresses "$1 $1 $1" \
      --set all:name=Factory --no-stdin --quiet &
  sim=$!
  trap "kill $sim; wait $sim || true; rm -rf \"$work\"" EXIT
  sleep 1
  cd "$work"
  "$top/build/relvanta-fleet" plan --first-ip "$2" --names "Door {n:03}" --output site.csv 2>/dev/null
  # Every device encrypts under a key of its own.
  sed -i -e "2,\$ s/,off,\r\$/,256,new\r/" site.csv
  {
    "$top/build/relvanta-fleet" configure --plan site.csv --dry-run 2>&1
  } > screen.txt
  QT_QPA_PLATFORM=offscreen "$top/build/tests/tools/rv-terminal-picture" \
      "$top/docs/fleet-commissioning.png" "\$ relvanta-fleet configure --plan site.csv --dry-run" < screen.txt
' picture "$top"
