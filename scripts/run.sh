#!/usr/bin/env bash
# Sets up, builds and runs the utility in the network lab, beside three
# simulated door-lock controllers (scripts/demo.sh).  Uses the desktop's
# display when there is one, otherwise a virtual one (Xvfb).  Must run as
# root (the lab uses network namespaces).  Closing the window, Ctrl-C or TERM
# ends the utility and the simulator and removes the lab.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
"$top/scripts/build.sh"

exec "$top/scripts/demo.sh"
