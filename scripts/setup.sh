#!/usr/bin/env bash
# Installs what building, running and testing the project needs, from
# Debian's packages.  Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
  libgtest-dev googletest libssl-dev
  clang libclang-rt-14-dev lld
  iproute2 util-linux tcpdump procps
  xvfb xauth python3 weston qt6-wayland
  dpkg-dev file desktop-file-utils x11-utils help2man lintian
  ansible-core
  # The tools ansible-test runs the collection's sanity and unit tests
  # with, without a virtual environment or a download.
  pylint pycodestyle yamllint python3-voluptuous
  python3-pytest python3-pytest-xdist python3-pytest-forked
  # The accessibility bus the tests read the windows through, as a screen
  # reader does (tests/support/accessibility_session.sh, atspi_reader.py).
  dbus-daemon dbus-bin at-spi2-core gir1.2-atspi-2.0 python3-gi
)
# The firewall tools that check the package's ufw profile and firewalld
# service and that the lab tests close a namespace's inbound traffic with,
# and the SSH server the two-site lab test starts in its workstations'
# namespaces.  Installing them must not start or enable a firewall or an
# SSH server on this machine.
firewall_packages=(nftables ufw firewalld openssh-server)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Installs the firewall tools with every service start refused (policy-rc.d
# answers 101 to invoke-rc.d), then takes back the start at boot that the
# packages ask for: firewalld would close the machine's own interfaces at
# its next boot.  ufw stays off (its ENABLED=no), so its boot job does
# nothing.  Tools an administrator installed before are left as they are.
missing_firewall=()
for p in "${firewall_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_firewall+=("$p")
done
if [ ${#missing_firewall[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages (${missing_firewall[*]}); run as root to install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing_firewall[*]} (no service is started or enabled)"
  export DEBIAN_FRONTEND=noninteractive
  policy=/usr/sbin/policy-rc.d
  saved_policy=""
  if [ -e "$policy" ]; then
    saved_policy=$(mktemp)
    cp -p "$policy" "$saved_policy"
  fi
  restore_policy() {
    if [ -n "$saved_policy" ]; then mv -f "$saved_policy" "$policy"; else rm -f "$policy"; fi
  }
  trap restore_policy EXIT
  printf '#!/bin/sh\n# setup.sh: no service starts while the firewall tools are installed.\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing_firewall[@]}" >/dev/null
  restore_policy
  trap - EXIT
  for p in "${missing_firewall[@]}"; do
    case "$p" in
      nftables) units=(nftables.service) ;;
      firewalld) units=(firewalld.service) ;;
      ufw) units=(ufw.service) ;;
      openssh-server) units=(ssh.service ssh.socket) ;;
    esac
    for unit in "${units[@]}"; do
      if command -v deb-systemd-helper >/dev/null; then
        deb-systemd-helper disable "$unit" >/dev/null 2>&1 || true
      fi
      if command -v systemctl >/dev/null; then
        systemctl disable "$unit" >/dev/null 2>&1 || true
        # Where systemd runs, a start that slipped past the policy ends here.
        [ ! -d /run/systemd/system ] || systemctl stop "$unit" >/dev/null 2>&1 || true
      fi
    done
    # Without systemd, an SSH server the package's own script started (its
    # pid file is Debian's) is stopped: nothing of the project listens on
    # the machine's own interfaces.
    if [ "$p" = openssh-server ] && [ -s /run/sshd.pid ]; then
      kill "$(cat /run/sshd.pid)" 2>/dev/null || true
    fi
  done
fi
