#!/usr/bin/env bash
# Starts a lab of simulated door-lock controllers with one command, for
# training: makes a network lab (lab/lab.sh) with N device addresses, starts
# doorlock-sim on them and prints the addresses, the control socket and how
# to start the utility in the lab.  The simulator's console is this terminal:
# type control commands (help, list, press 1, fault 2 relay-stuck, ...)
# here, or send them through the control socket.  Ctrl-C or TERM stops the
# simulator and removes the lab.  Must run as root (network namespaces).
#
#   sim-lab.sh [N] [--control PATH] [-- DOORLOCK-SIM-OPTIONS...]
#
# N          how many generated devices ("Door 001", ...); without N the
#            default lab of three ("Lobby", "Server Room", "Loading Dock")
# --control  the control socket (default /run/relvanta-sim-lab/control.sock)
# After --, further options for doorlock-sim (see doorlock-sim --help), for
# example --fault 2:silent-status or --firmware-dir DIR.
#
# Installed as relvanta-sim-lab; in the source tree it uses lab/lab.sh and
# build/sim/doorlock-sim (RV_SIM names another simulator).
set -euo pipefail
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)

usage() {
  echo "Usage: $(basename "$0") [N] [--control PATH] [-- DOORLOCK-SIM-OPTIONS...]"
  echo
  sed -n '2,19p' "$(readlink -f "$0")" | sed -e 's/^# \{0,1\}//' -e '/^  sim-lab.sh \[/,+1d'
}

count=""
control=/run/relvanta-sim-lab/control.sock
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --control) [ $# -ge 2 ] || { echo "sim-lab: --control needs a path" >&2; exit 2; }
               control="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "sim-lab: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) [[ "$1" =~ ^[1-9][0-9]*$ ]] && [ -z "$count" ] || { echo "sim-lab: not a device count: $1" >&2; exit 2; }
       count="$1"; shift ;;
  esac
done
if [ -n "$count" ] && [ "$count" -gt 2000 ]; then
  echo "sim-lab: at most 2000 devices" >&2; exit 2
fi
if [ "$(id -u)" != 0 ]; then
  echo "sim-lab: must run as root (network namespaces)" >&2; exit 2
fi

# The lab script and the simulator: installed beside this script, or in the
# source tree and its build folder.
if [ -x "$here/relvanta-lab" ]; then lab="$here/relvanta-lab"
elif [ -x "$here/../lab/lab.sh" ]; then lab="$here/../lab/lab.sh"
else echo "sim-lab: the lab script is missing" >&2; exit 2; fi
if [ -n "${RV_SIM:-}" ]; then sim="$RV_SIM"
elif [ -x "$here/doorlock-sim" ]; then sim="$here/doorlock-sim"
elif [ -x "$here/../build/sim/doorlock-sim" ]; then sim="$here/../build/sim/doorlock-sim"
else echo "sim-lab: doorlock-sim is missing (build it first: scripts/build.sh)" >&2; exit 2; fi

if [ -x "$here/relvanta-utility" ]; then utility=relvanta-utility
elif [ -x "$here/../build/relvanta-utility" ]; then utility=$(cd "$here/../build" && pwd)/relvanta-utility
else utility=relvanta-utility; fi

if [ -n "$count" ]; then devices=(--count "$count"); lab_size="$count"
else devices=(--default-lab); lab_size=3; fi

mkdir -p "$(dirname "$control")"
rm -f "$control"

exec "$lab" --devices "$lab_size" -- bash -c '
  set -euo pipefail
  sim="$1"; control="$2"; utility="$3"; shift 3
  echo "Lab $LAB_NAME: workstation $LAB_WS_ADDR (namespace $LAB_WS_NS), devices in namespace $LAB_DEV_NS"
  echo "Device addresses: $LAB_DEV_ADDRS"
  echo "Control socket: $control"
  echo "Start the utility in the lab from another terminal:"
  echo "  sudo ip netns exec $LAB_WS_NS sudo -u \"\$USER\" $utility"
  echo "Type control commands here (help, list, press 1, ...); Ctrl-C stops the lab."
  trap "rm -f \"\$control\"" EXIT
  ip netns exec "$LAB_DEV_NS" "$sim" "$@" --control "$control"
' sim-lab "$sim" "$control" "$utility" "${devices[@]}" "$@"
