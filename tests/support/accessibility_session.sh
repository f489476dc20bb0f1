#!/usr/bin/env bash
# Runs a test on a desktop that a screen reader could read: a headless
# Wayland compositor of its own (wayland_session.sh), a private D-Bus session
# bus (dbus-run-session) and on it the accessibility bus of AT-SPI, started
# by at-spi-bus-launcher; Qt programs the test starts publish their windows
# there (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, as no desktop asks them to), and
# tests/support/atspi_reader.py reads them back.  Both buses listen on unix
# sockets alone, never on TCP.  A missing tool, or a bus that does not come
# up, fails the run (exit 1), never skips it.
#
#   accessibility_session.sh COMMAND [ARGUMENT...]
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: accessibility_session.sh COMMAND [ARGUMENT...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher

# The second stage, run by dbus-run-session inside the compositor's session:
# the session bus is up; start the accessibility bus on it and run the
# command.
if [ "$1" = "--on-session-bus" ]; then
  shift
  launcher_pid=""
  cleanup() {
    if [ -n "$launcher_pid" ]; then
      # The launcher ends the accessibility bus's daemon as it goes.
      kill "$launcher_pid" 2>/dev/null
      wait "$launcher_pid" 2>/dev/null
    fi
  }
  trap cleanup EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT

  "$launcher" --launch-immediately >/dev/null 2>&1 &
  launcher_pid=$!
  # The bus is up once the launcher owns its name on the session bus and
  # answers with the address a Qt program and the reader look up there.
  # (Asking before it owns the name would start a second launcher through
  # the session bus's own activation.)
  address=""
  for _ in $(seq 1 200); do
    if dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true; then
      address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
                  org.a11y.Bus.GetAddress 2>/dev/null | tr -d '[:space:]')
      [ -n "$address" ] && break
    fi
    if ! kill -0 "$launcher_pid" 2>/dev/null; then
      echo "accessibility_session: at-spi-bus-launcher ended before the bus was up" >&2
      exit 1
    fi
    sleep 0.05
  done
  if [ -z "$address" ]; then
    echo "accessibility_session: the accessibility bus gave no address within 10 s" >&2
    exit 1
  fi
  case "$address" in
    unix:*) ;;
    *)
      echo "accessibility_session: the accessibility bus is not on a unix socket: $address" >&2
      exit 1
      ;;
  esac

  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 RV_ACCESSIBILITY_BUS="$address" "$@"
  exit $?
fi

missing=()
for tool in dbus-run-session dbus-send "$launcher"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "accessibility_session: not installed: ${missing[*]} (scripts/setup.sh installs them)" >&2
  exit 1
fi

exec "$here/wayland_session.sh" dbus-run-session -- "$here/accessibility_session.sh" \
  --on-session-bus "$@"
