#!/usr/bin/env bash
# Runs a test as a client of an X server of its own: Xvfb on a display
# xvfb-run finds free, listening on its unix socket alone, and Qt's xcb
# platform.  The test sees RV_EXPECT_PLATFORM=xcb and asserts that it
# really runs on X11.  A missing Xvfb fails the run (exit 1), never skips
# it.  Inside a lab test it runs in the lab's workstation namespace beside
# the test.
#
#   x11_session.sh COMMAND [ARGUMENT...]
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: x11_session.sh COMMAND [ARGUMENT...]" >&2
  exit 2
fi
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "x11_session: Xvfb is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  env QT_QPA_PLATFORM=xcb RV_EXPECT_PLATFORM=xcb "$@"
