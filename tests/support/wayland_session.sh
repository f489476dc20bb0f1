#!/usr/bin/env bash
# Runs a test as the one client of a headless Wayland compositor of its
# own: weston with its headless backend, listening on a socket in a runtime
# directory made for this run, and Qt's Wayland platform.  The test sees
# RV_EXPECT_PLATFORM=wayland and asserts that it really runs on Wayland.
# A missing weston or a compositor that does not come up fails the run
# (exit 1), never skips it.  weston opens no network socket; inside a lab
# test it runs in the lab's workstation namespace beside the test.
#
#   wayland_session.sh COMMAND [ARGUMENT...]
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: wayland_session.sh COMMAND [ARGUMENT...]" >&2
  exit 2
fi
if ! command -v weston >/dev/null 2>&1; then
  echo "wayland_session: weston is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

runtime=$(mktemp -d /tmp/rv-wayland.XXXXXX) || exit 1
chmod 0700 "$runtime"
socket=wayland-rv
weston_pid=""

cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" \
  --idle-time=0 --log="$runtime/weston.log" >/dev/null 2>&1 &
weston_pid=$!

# The compositor is up once its socket exists.
for _ in $(seq 1 200); do
  [ -S "$runtime/$socket" ] && break
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "wayland_session: weston ended before it was up:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -S "$runtime/$socket" ]; then
  echo "wayland_session: weston made no socket within 10 s:" >&2
  cat "$runtime/weston.log" >&2
  exit 1
fi

XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland \
  RV_EXPECT_PLATFORM=wayland "$@"
status=$?
if ! kill -0 "$weston_pid" 2>/dev/null; then
  echo "wayland_session: weston ended during the test:" >&2
  cat "$runtime/weston.log" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
