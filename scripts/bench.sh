#!/usr/bin/env bash
# Gives the bench inputs of a manufacturing test (and any other control line
# of the simulator, see sim/README.md) to the simulated devices of the demo
# that scripts/run.sh is running, from a second terminal:
#   sudo ./scripts/bench.sh press 1        # door-strike open button of device 1 (Lobby)
#   sudo ./scripts/bench.sh hold 1 on      # hold the door-sense switch (off releases it)
#   sudo ./scripts/bench.sh state 1        # what the device shows
#   sudo ./scripts/bench.sh                # one control line per input line
# RV_SIM_CONTROL names another control socket.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sock="${RV_SIM_CONTROL:-$top/run/sim-control.sock}"
if [ ! -S "$sock" ]; then
  echo "bench: no simulator control socket at $sock (is sudo ./scripts/run.sh running?)" >&2
  exit 1
fi
exec python3 -c '
import socket, sys

connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(sys.argv[1])
stream = connection.makefile("rw")

def ask(line):
    stream.write(line + "\n")
    stream.flush()
    while True:
        answer = stream.readline()
        if not answer:
            sys.exit("bench: the simulator closed the connection")
        print(answer, end="")
        if answer == "ok\n" or answer.startswith("error"):
            return answer == "ok\n"

if len(sys.argv) > 2:
    sys.exit(0 if ask(" ".join(sys.argv[2:])) else 1)
for line in sys.stdin:
    ask(line.rstrip("\n"))
' "$sock" "$@"
