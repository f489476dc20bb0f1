#!/usr/bin/env bash
# Sets up, builds and runs the utility in the network lab, beside three
# simulated door-lock controllers.  Uses the desktop's display when there is
# one, otherwise a virtual one (Xvfb).  Must run as root (the lab uses
# network namespaces).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
"$top/scripts/build.sh"

workdir="$top/run"
mkdir -p "$workdir"
# The demo's default device key is the simulator's test key, so the
# encrypting device answers when the key box is left empty.  A real
# deployment supplies its own key file.
if [ ! -e "$workdir/OVDsDefault.Key" ]; then
  (umask 077 && echo 3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083 \
    >"$workdir/OVDsDefault.Key")
fi

# A sample firmware image for the monitor's Firmware Load button; the file
# box offers this name first.
if [ ! -e "$workdir/RUViRiduz.Hex" ]; then
  python3 "$top/scripts/make-sample-hex.py" "$workdir/RUViRiduz.Hex"
fi

exec "$top/lab/lab.sh" --devices 3 -- bash -c '
  set -euo pipefail
  top="$1"; workdir="$2"
  ip netns exec "$LAB_DEV_NS" "$top/build/sim/doorlock-sim" --default-lab --firmware-dir "$workdir" --no-stdin \
      --control "$workdir/sim-control.sock" >"$workdir/sim.log" 2>&1 &
  sim=$!
  trap "kill $sim 2>/dev/null || true" EXIT
  echo "Simulated devices: $LAB_DEV_ADDRS (console: $workdir/sim.log, control: $workdir/sim-control.sock)"
  cd "$workdir"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "$top/build/relvanta-utility"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$top/build/relvanta-utility"
  fi
' run "$top" "$workdir"
