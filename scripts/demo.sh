#!/usr/bin/env bash
# Runs the built utility in the network lab, beside three simulated
# door-lock controllers: the running part of scripts/run.sh, which sets up
# and builds first.  Uses the desktop's display when there is one, otherwise
# a virtual one (Xvfb).  Must run as root (the lab uses network namespaces).
# Closing the window, Ctrl-C or TERM ends the utility and the simulator and
# removes the lab.
#
#   scripts/demo.sh [--build-dir DIR] [--work-dir DIR]
#
# --build-dir  where the utility and the simulator were built (build/)
# --work-dir   the utility's working folder, for its files (run/)
# RV_SIM names another simulator than the build folder's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
workdir="$top/run"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --work-dir) workdir="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; exit 2 ;;
  esac
done
sim="${RV_SIM:-$build/sim/doorlock-sim}"
for program in "$build/relvanta-utility" "$sim"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; build first (scripts/build.sh)" >&2
    exit 2
  fi
done

mkdir -p "$workdir"
# The demo's default device key is the simulator's test key, so the
# encrypting device answers when no key is known for it.  A real deployment
# supplies its own key file.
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
  build="$1"; workdir="$2"; simulator="$3"
  ip netns exec "$LAB_DEV_NS" "$simulator" --default-lab --firmware-dir "$workdir" --no-stdin \
      --control "$workdir/sim-control.sock" >"$workdir/sim.log" 2>&1 &
  sim=$!
  trap "kill $sim 2>/dev/null || true" EXIT
  echo "Simulated devices: $LAB_DEV_ADDRS (console: $workdir/sim.log, control: $workdir/sim-control.sock)"
  echo "Bench inputs from a second terminal: sudo ./scripts/bench.sh press 1, sudo ./scripts/bench.sh hold 1 on"
  cd "$workdir"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "$build/relvanta-utility"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/relvanta-utility"
  fi
' demo "$build" "$workdir" "$sim"
