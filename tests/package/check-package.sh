#!/usr/bin/env bash
# Checks the Debian package as an installer gets it: builds it
# (scripts/package.sh, from the configured build folder), installs it with
# dpkg, and checks the installed programs, their manual pages, the desktop
# entries and their icons,
# that the installed utility opens its main window (under Xvfb, in a lab)
# in the per-user data folder, that the installed utility run by an
# ordinary user (made for the check) keeps its data folder and files
# private and needs no capability, that ufw and firewalld read the shipped
# firewall rules with their own tools, that ansible-doc shows the Ansible
# collection's modules, and that the trainer's lab starts and stops.  The
# package and the user are removed again at the end, also on failure.  Must
# run as root.  Ends with the line "package checks: N passed, M failed".
#
#   tests/package/check-package.sh [BUILD_DIR]
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$top/build}"
work=$(mktemp -d /tmp/rv-package.XXXXXX)
passed=0
failed=0
installed_by_us=0
# An ordinary user of the check's own, for the run without root.
operator_user="rv-pkg-$$"
user_made_by_us=0

pass() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
# check NAME COMMAND...: one counted check.
check() { local name="$1"; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

finish() {
  if [ "$installed_by_us" = 1 ]; then
    dpkg --purge relvanta-utility >/dev/null 2>&1 || echo "could not remove the package"
  fi
  if [ "$user_made_by_us" = 1 ]; then
    userdel "$operator_user" >/dev/null 2>&1 || echo "could not remove the user $operator_user"
  fi
  rm -rf "$work"
  echo "package checks: $passed passed, $failed failed"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if dpkg-query -W -f='${Status}' relvanta-utility 2>/dev/null | grep -q "install ok installed"; then
  fail "relvanta-utility is already installed on this machine; remove it before checking the package"
  exit 1
fi

# Build and install.
if ! "$top/scripts/package.sh" --build-dir "$build" "$work/out" >"$work/package.log" 2>&1; then
  cat "$work/package.log"; fail "scripts/package.sh builds the package"; exit 1
fi
deb=$(ls "$work"/out/relvanta-utility_*.deb 2>/dev/null | head -n1)
check "scripts/package.sh leaves the .deb in the folder named" test -f "$deb"
[ -f "$deb" ] || exit 1
# Debian's own checker: any error fails; what it says is printed.
lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
sed 's/^/  lintian: /' "$work/lintian.log"
check "lintian finds no error in the package" test "$lintian_status" = 0
installed_by_us=1
if ! dpkg -i "$deb" >"$work/install.log" 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq >>"$work/install.log" 2>&1
fi
if ! dpkg-query -W -f='${Status}' relvanta-utility | grep -q "install ok installed"; then
  cat "$work/install.log"; fail "dpkg -i installs the package"; exit 1
fi
pass "dpkg -i installs the package"

# What the package holds: the programs, the entry, the icons, and no tests.
contents=$(dpkg -L relvanta-utility)
programs="relvanta-utility relvanta-fleet relvanta-fleet-window doorlock-sim relvanta-lab relvanta-sim-lab"
for program in $programs; do
  check "/usr/bin/$program is installed and executable" test -x "/usr/bin/$program"
done
for program in $programs; do
  check "man 1 $program is installed and names the program" \
    bash -c 'zcat "$1" | grep -q "^$2 \\\\- "' _ "/usr/share/man/man1/$program.1.gz" "$program"
done
for program in relvanta-utility relvanta-fleet-window; do
  check "the manual page of $program lists its options" \
    bash -c 'zcat "$1" | grep -q "data\\\\-folder" && zcat "$1" | grep -q "interface"' \
    _ "/usr/share/man/man1/$program.1.gz"
done
for program in relvanta-utility relvanta-fleet-window; do
  for size in 16 32 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/$program.png
    check "$program icon ${size}x${size} is a ${size} x ${size} PNG" \
      bash -c 'file -b "$1" | grep -q "^PNG image data, $2 x $2,"' _ "$icon" "$size"
  done
done
check "the fleet window's icon is not the utility's" \
  bash -c '! cmp -s "$1/relvanta-utility.png" "$1/relvanta-fleet-window.png"' _ /usr/share/icons/hicolor/48x48/apps
check "the package carries a machine-readable copyright file" \
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  /usr/share/doc/relvanta-utility/copyright
check "the package carries its changelog" \
  bash -c 'zcat /usr/share/doc/relvanta-utility/changelog.gz | head -n1 | grep -q "^relvanta-utility ($1)"' _ \
  "$(dpkg-query -W -f='${Version}' relvanta-utility)"
check "the package holds no tests" bash -c '! grep -qE "(test_|/tests?/|gtest)" <<<"$1"' _ "$contents"
depends=$(dpkg-query -W -f='${Depends}' relvanta-utility)
check "dependencies computed from the programs and iproute2 declared" \
  bash -c 'grep -q "libqt6widgets6" <<<"$1" && grep -q "libssl3" <<<"$1" && grep -q "iproute2" <<<"$1"' _ "$depends"
check "Qt's Wayland platform plugin recommended" \
  bash -c 'grep -qw "qt6-wayland" <<<"$1"' _ "$(dpkg-query -W -f='${Recommends}' relvanta-utility)"

# The Ansible collection, where Debian's ansible-core finds it: ansible-doc
# (with a HOME of the check's own) lists its modules and shows their pages.
collection=/usr/share/ansible/collections/ansible_collections/relvanta/doorlock
check "the Ansible collection relvanta.doorlock is installed with its example playbook" \
  test -f "$collection/galaxy.yml" -a -f "$collection/meta/runtime.yml" -a -f "$collection/playbooks/sites.yml"
if command -v ansible-doc >/dev/null; then
  mkdir -p "$work/ansible-home"
  ansible_doc() { env -u ANSIBLE_COLLECTIONS_PATH -u ANSIBLE_COLLECTIONS_PATHS -u ANSIBLE_CONFIG \
                    HOME="$work/ansible-home" ansible-doc "$@"; }
  ansible_doc relvanta.doorlock.firmware >"$work/ansible-doc.txt" 2>&1
  sed -n '1,12p' "$work/ansible-doc.txt" | sed 's/^/  ansible-doc: /'
  check "ansible-doc relvanta.doorlock.firmware shows the module's page from the installed collection" \
    bash -c 'grep -q "^> RELVANTA.DOORLOCK.FIRMWARE *($2/plugins/modules/firmware.py)" "$1" &&
             grep -q "^= image" "$1" && grep -q "^EXAMPLES:" "$1" && grep -q "^RETURN VALUES:" "$1"' \
    _ "$work/ansible-doc.txt" "$collection"
  ansible_doc -l relvanta.doorlock >"$work/ansible-modules.txt" 2>&1
  check "ansible-doc lists the collection's six modules" \
    bash -c '[ "$(grep -o "^relvanta\.doorlock\.[a-z]*" "$1" | sort | xargs)" = "$2" ]' _ "$work/ansible-modules.txt" \
    "relvanta.doorlock.clock relvanta.doorlock.configure relvanta.doorlock.devices relvanta.doorlock.firmware relvanta.doorlock.logs relvanta.doorlock.reboot"
else
  fail "ansible-doc is installed (scripts/setup.sh installs ansible-core)"
fi

# The desktop entries: the utility's and the fleet window's, each with a
# name, a command and an icon of its own.
for program in relvanta-utility relvanta-fleet-window; do
  entry=/usr/share/applications/$program.desktop
  check "$program.desktop validates without a hint" \
    bash -c '[ -f "$1" ] && [ -z "$(desktop-file-validate "$1" 2>&1)" ]' _ "$entry"
  exec_line=$(sed -n 's/^Exec=//p' "$entry" 2>/dev/null)
  check "$program.desktop's Exec command exists ($exec_line)" bash -c 'command -v "$1" >/dev/null' _ "${exec_line%% *}"
  check "$program.desktop starts $program in the per-user data folder" \
    grep -qx "Exec=$program --data-folder" "$entry"
  check "$program.desktop's icon is its own and installed" \
    bash -c '[ "$(sed -n "s/^Icon=//p" "$1")" = "$2" ] && test -f "/usr/share/icons/hicolor/48x48/apps/$2.png"' \
    _ "$entry" "$program"
  check "$program.desktop is in one main category, Network" grep -qx 'Categories=Network;Monitor;' "$entry"
done
check "the menu tells the two programs apart: Relvanta Utility and Relvanta Fleet" \
  bash -c '[ "$(sed -n "s/^Name=//p" "$1/relvanta-utility.desktop" "$1/relvanta-fleet-window.desktop" | xargs)" = \
            "Relvanta Utility Relvanta Fleet" ]' _ /usr/share/applications

# The installed programs' options, without a display.
version=$(dpkg-query -W -f='${Version}' relvanta-utility)
check "relvanta-utility --version prints the package's version" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-utility --version | grep -qx "relvanta-utility (Relvanta Utility) $1"' _ "$version"
check "relvanta-utility --help prints its usage" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-utility --help | grep -q "^Usage: relvanta-utility"'
check "relvanta-utility refuses an unknown option with status 2" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-utility --no-such-option 2>/dev/null; [ $? -eq 2 ]'
check "relvanta-fleet --help prints its usage" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-fleet --help | grep -q "^Usage: relvanta-fleet"'
check "relvanta-fleet --version prints the package's version" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-fleet --version | grep -qx "relvanta-fleet (Relvanta Utility) $1"' _ "$version"
check "relvanta-fleet refuses an unknown option with status 2" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-fleet --no-such-option 2>/dev/null; [ $? -eq 2 ]'
check "relvanta-fleet-window --help prints its usage" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-fleet-window --help | grep -q "^Usage: relvanta-fleet-window"'
check "relvanta-fleet-window --version prints the package's version" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-fleet-window --version | grep -qx "relvanta-fleet-window (Relvanta Utility) $1"' _ "$version"
check "relvanta-fleet-window refuses an unknown option with status 2" \
  bash -c 'env -u DISPLAY timeout 10 relvanta-fleet-window --no-such-option 2>/dev/null; [ $? -eq 2 ]'
check "relvanta-fleet loads Qt Core and neither Qt Gui nor Qt Widgets" \
  bash -c 'l=$(ldd /usr/bin/relvanta-fleet) && grep -q "libQt6Core\.so" <<<"$l" && ! grep -qE "libQt6(Gui|Widgets)\.so" <<<"$l"'
check "doorlock-sim --help prints its usage" bash -c 'timeout 10 doorlock-sim --help | grep -q "^Usage: doorlock-sim"'
check "relvanta-lab --help prints its usage" bash -c 'relvanta-lab --help | grep -q "lab.sh\|relvanta-lab\|Network lab"'

# The installed windows, started as the menu starts them, open (Xvfb, in a
# lab with no devices) in the private data folder.
home="$work/home"
mkdir -p "$home"
# opens_window PROGRAM TITLE: starts PROGRAM --data-folder and leaves the
# line of its top window titled TITLE... in $work/PROGRAM.window.
opens_window() {
  timeout 90 relvanta-lab --devices 0 -- env -u DISPLAY -u XDG_DATA_HOME HOME="$home" \
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
      "$2" --data-folder >"$1/$2.log" 2>&1 &
      program=$!
      deadline=$((SECONDS + 30))
      while [ $SECONDS -lt $deadline ]; do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"$3"; then
          xwininfo -root -tree | grep "\"$3" | head -n1 >"$1/$2.window"
          break
        fi
        kill -0 $program 2>/dev/null || break
        sleep 0.5
      done
      kill $program 2>/dev/null; wait $program 2>/dev/null; true
    ' _ "$work" "$1" "$2" >/dev/null 2>&1
}
opens_window relvanta-utility "Relvanta Utility"
check "the installed utility opens its main window \"Relvanta Utility...\"" test -s "$work/relvanta-utility.window"
[ -s "$work/relvanta-utility.window" ] || cat "$work/relvanta-utility.log" 2>/dev/null
data="$home/.local/share/relvanta-utility"
check "started with --data-folder it makes ~/.local/share/relvanta-utility, mode 0700" \
  bash -c '[ "$(stat -c %a "$1")" = 700 ]' _ "$data"
check "its files are written in the data folder" test -f "$data/OVDs.Log"
opens_window relvanta-fleet-window "Relvanta Fleet"
check "the installed fleet window opens its window \"Relvanta Fleet\"" test -s "$work/relvanta-fleet-window.window"
[ -s "$work/relvanta-fleet-window.window" ] || cat "$work/relvanta-fleet-window.log" 2>/dev/null

# The firewall rules, read by the firewalls' own tools: both open exactly the
# ports the utility listens on, and the ufw profile is a configuration file
# that dpkg keeps when the administrator changes it.
firewall_ports="10004/udp 59999/udp 49999/tcp"
ufw_profile=/etc/ufw/applications.d/relvanta-utility
check "the ufw profile is installed as a configuration file" \
  bash -c 'dpkg-query -W -f="\${Conffiles}\n" relvanta-utility | grep -q "^ $1 "' _ "$ufw_profile"
if command -v ufw >/dev/null; then
  ufw app info relvanta-utility >"$work/ufw-info.txt" 2>&1
  sed 's/^/  ufw: /' "$work/ufw-info.txt"
  check "ufw app info reads the profile: ports $firewall_ports" \
    bash -c '[ "$(sed -n "/^Ports:/,\$p" "$1" | sed -n "s/^ *\([0-9][0-9]*\/[a-z]*\)$/\1/p" | xargs)" = "$2" ]' \
    _ "$work/ufw-info.txt" "$firewall_ports"
  # The guide's rule for the adapter that faces the devices, as a dry run:
  # every rule it would add is limited to that adapter, and between them they
  # open the profile's ports.
  ufw --dry-run allow in on rvdevices0 to any app relvanta-utility >"$work/ufw-rule.txt" 2>&1
  check "the guide's ufw rule opens the profile's ports on the named adapter alone" \
    bash -c 'rules=$(grep -- "-j ACCEPT" "$1" | grep "dapp_relvanta-utility")
             [ -n "$rules" ] && ! grep -qv -- "-i rvdevices0 " <<<"$rules" &&
             [ "$(sed -n "s/^.* -p \([a-z]*\) --dport \([0-9]*\) .*$/\2\/\1/p" <<<"$rules" |
                  sort -u | xargs)" = "$(tr " " "\n" <<<"$2" | sort -u | xargs)" ]' \
    _ "$work/ufw-rule.txt" "$firewall_ports"
else
  fail "ufw is installed (scripts/setup.sh installs it)"
fi
if command -v firewall-offline-cmd >/dev/null; then
  firewall-offline-cmd --info-service=relvanta-utility >"$work/firewalld-info.txt" 2>&1
  sed 's/^/  firewalld: /' "$work/firewalld-info.txt"
  check "firewall-offline-cmd reads the service: ports $firewall_ports" \
    bash -c '[ "$(sed -n "s/^ *ports: *//p" "$1" | xargs)" = "$2" ]' _ "$work/firewalld-info.txt" "$firewall_ports"
  check "firewall-offline-cmd --check-config accepts the configuration with the service" \
    bash -c 'firewall-offline-cmd --check-config >"$1" 2>&1 || { sed "s/^/  firewalld: /" "$1"; false; }' \
    _ "$work/firewalld-check.txt"
  # The guide's steps for the zone of the adapter that faces the devices, on
  # a scratch copy of the configuration: the service lands in that zone and
  # the default zone stays as it was.
  zone_config="$work/firewalld-config"
  mkdir -p "$zone_config"
  cp /etc/firewalld/firewalld.conf "$zone_config/" 2>/dev/null || true
  firewall_steps() {
    local config="$1"
    firewall-offline-cmd --system-config "$config" --zone=internal \
      --change-interface=rvdevices0 >/dev/null 2>&1 &&
    [ "$(firewall-offline-cmd --system-config "$config" --get-zone-of-interface=rvdevices0 2>/dev/null)" = internal ] &&
    firewall-offline-cmd --system-config "$config" --zone=internal \
      --add-service=relvanta-utility >/dev/null 2>&1 &&
    firewall-offline-cmd --system-config "$config" --zone=internal --list-services 2>/dev/null |
      grep -qw relvanta-utility &&
    ! firewall-offline-cmd --system-config "$config" --list-services 2>/dev/null | grep -qw relvanta-utility
  }
  check "the guide's firewalld steps add the service to the adapter's zone, not the default zone" \
    firewall_steps "$zone_config"
else
  fail "firewall-offline-cmd is installed (scripts/setup.sh installs firewalld)"
fi

# The installed utility run by an ordinary user, with no capability, started
# with --data-folder in a lab (offscreen, no devices): its data folder and
# the files it writes there are the user's alone.
check "the installed utility carries no file capabilities" \
  bash -c '[ -z "$(getcap /usr/bin/relvanta-utility)" ]'
if ! id "$operator_user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$operator_user" && user_made_by_us=1
fi
user_home="$work/user-home"
mkdir -p "$user_home"
chown "$operator_user:" "$user_home"
chmod 711 "$work"
timeout 60 relvanta-lab --devices 0 -- setpriv --reuid="$operator_user" --regid="$operator_user" \
  --init-groups --inh-caps=-all --bounding-set=-all \
  env -u DISPLAY -u XDG_DATA_HOME -u XDG_RUNTIME_DIR HOME="$user_home" QT_QPA_PLATFORM=offscreen bash -c '
    relvanta-utility --data-folder >"$1/utility.log" 2>&1 &
    utility=$!
    deadline=$((SECONDS + 30))
    while [ $SECONDS -lt $deadline ] && [ ! -s "$1/.local/share/relvanta-utility/OVDs.Log" ]; do
      kill -0 $utility 2>/dev/null || break
      sleep 0.2
    done
    grep -E "^(Uid|Cap(Inh|Prm|Eff|Amb)):" /proc/$utility/status >"$1/utility.status" 2>/dev/null
    kill $utility 2>/dev/null; wait $utility 2>/dev/null; true
  ' _ "$user_home" >/dev/null 2>&1
user_data="$user_home/.local/share/relvanta-utility"
user_uid=$(id -u "$operator_user" 2>/dev/null || echo none)
check "run by $operator_user, it ran as that user with no capability" \
  bash -c 'grep -q "^Uid:[[:space:]]*$2[[:space:]]" "$1" && [ "$(grep -c "^Cap[A-Za-z]*:[[:space:]]*0*$" "$1")" = 4 ]' \
  _ "$user_home/utility.status" "$user_uid"
[ -s "$user_home/utility.status" ] || cat "$user_home/utility.log" 2>/dev/null
check "run by $operator_user, its data folder is the user's, mode 0700" \
  bash -c '[ "$(stat -c "%U %a" "$1")" = "$2 700" ]' _ "$user_data" "$operator_user"
check "run by $operator_user, OVDs.Log is the user's, mode 0600" \
  bash -c '[ "$(stat -c "%U %a" "$1/OVDs.Log")" = "$2 600" ]' _ "$user_data" "$operator_user"
check "run by $operator_user, no file in the data folder is open to group or others" \
  bash -c '[ -z "$(find "$1" -perm /077 -print)" ]' _ "$user_data"

# The trainer's lab: two simulated devices answer on the control socket, and
# TERM stops the simulator and removes the lab.
control="$work/sim.sock"
relvanta-sim-lab 2 --control "$control" >"$work/sim-lab.log" 2>&1 </dev/null &
simlab=$!
deadline=$((SECONDS + 30))
while [ ! -S "$control" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
answer=$(timeout 10 python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(5); s.connect(sys.argv[1])
s.sendall(b"list\n"); data = b""
while not (data.endswith(b"\nok\n") or data.startswith(b"ok\n") or b"error" in data):
    chunk = s.recv(4096)
    if not chunk: break
    data += chunk
print(data.decode())' "$control" 2>&1)
check "relvanta-sim-lab 2 plays two devices behind its control socket" \
  bash -c '[ "$(grep -c "^dev=" <<<"$1")" = 2 ]' _ "$answer"
check "relvanta-sim-lab prints the device addresses and the control socket" \
  bash -c 'grep -q "^Device addresses: 198.18.1.1 198.18.1.2$" "$1" && grep -q "^Control socket: " "$1"' _ "$work/sim-lab.log"
lab_name=$(sed -n 's/^Lab \([^:]*\):.*/\1/p' "$work/sim-lab.log")
kill -TERM $simlab 2>/dev/null
stopped=0
for _ in $(seq 1 100); do kill -0 $simlab 2>/dev/null || { stopped=1; break; }; sleep 0.1; done
[ "$stopped" = 1 ] || kill -9 $simlab 2>/dev/null
wait $simlab 2>/dev/null
check "TERM stops relvanta-sim-lab within 10 s" test "$stopped" = 1
check "the lab is removed and the control socket gone" \
  bash -c '[ -n "$1" ] && ! ip netns list | grep -q "^$1-" && [ ! -e "$2" ]' _ "$lab_name" "$control"

[ "$failed" -eq 0 ]
