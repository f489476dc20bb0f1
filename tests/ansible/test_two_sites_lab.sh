#!/usr/bin/env bash
# Two sites driven by Ansible: in a lab of two segments (lab/sites-lab.sh),
# each site's workstation runs sshd with two simulated devices behind it,
# and ansible-playbook in the control namespace runs the collection's
# example playbook over SSH with a key made for the test (HOME and
# known_hosts of the test's own).  It checks:
#   - check mode scans but sends nothing to any device (a capture on each
#     segment), and lists what a run would load;
#   - a run finds each site's devices and no other site's, loads the image
#     byte-exact into the devices not yet on the version and leaves the one
#     on it alone, sets the clocks that were off, and brings each device's
#     log to the controller under its host's folder;
#   - a second run reports changed=0 on every host;
#   - with one site's workstation unreachable, that host fails and the
#     other site completes;
#   - no sshd of the test is left running.
#
#   test_two_sites_lab.sh SOURCE_DIR RELVANTA_FLEET DOORLOCK_SIM
set -euo pipefail
. "$(dirname "$0")/../support/lab_processes.sh"

if [ "${1:-}" != --inside ]; then
  source_dir=$(cd "$1" && pwd -P)
  fleet="$2"
  sim="$3"
  [ "$(id -u)" = 0 ] || fail "must run as root (the lab uses network namespaces)"
  for program in ansible-playbook /usr/sbin/sshd ssh-keygen tcpdump; do
    command -v "$program" >/dev/null || fail "$program is missing (scripts/setup.sh installs it)"
  done
  for program in "$fleet" "$sim"; do
    [ -x "$program" ] || fail "build $(basename "$program") first"
  done
  work=$(mktemp -d /tmp/rv-two-sites.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  set +e
  "$source_dir/lab/sites-lab.sh" --sites 2 --devices 2 -- \
    bash "$0" --inside "$source_dir" "$fleet" "$sim" "$work"
  rc=$?
  set -e
  # Whatever the lab started is gone with it: no sshd of the test is left.
  if pgrep -f -- "sshd.*$work" >/dev/null; then
    pgrep -a -f -- "sshd.*$work" >&2
    fail "an sshd of the test outlived its lab"
  fi
  exit $rc
fi

source_dir="$2"
fleet="$3"
sim="$4"
work="$5"
results="$source_dir/tests/support/ansible_results.py"
playbook="$source_dir/ansible/ansible_collections/relvanta/doorlock/playbooks/sites.yml"
version=2.08.0
hosts=(north south)

ask() { RV_SIM_CONTROL="$1" "$source_dir/scripts/bench.sh" "${@:2}"; }
# state_of SOCKET DEV KEY: one word of the device's state.
state_of() { ask "$1" state "$2" | sed -n "s/.* $3=\([^ ]*\).*/\1/p"; }

# Each site: its devices in its device namespace, each with a name and MAC
# of its own (device 2 of north is already on the version; a device
# restarting from a load reports the version), their clocks an hour and a
# half off the workstation's, and sshd in its workstation namespace on its
# address toward the control namespace.
ssh-keygen -q -t ed25519 -N '' -C rv-two-sites-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C rv-two-sites-client -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
: >"$work/known_hosts"
made_privsep=0
if [ ! -d /run/sshd ]; then mkdir -p -m 0755 /run/sshd; made_privsep=1; fi
sshd_pids=()
end_sshds() {
  local pid
  for pid in "${sshd_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sshd_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ "$made_privsep" = 0 ] || rmdir /run/sshd 2>/dev/null || true
}
trap end_sshds EXIT
# The devices' clocks run in a zone 90 minutes ahead of the workstation's.
zone=$(date +%z)
local_minutes=$(( (10#${zone:1:2} * 60 + 10#${zone:3:2}) * (${zone:0:1}1) ))
ahead=$((local_minutes + 90))
sim_zone=$(printf 'RVZ%s%d:%02d' "$([ $ahead -ge 0 ] && echo - || echo +)" $(( ${ahead#-} / 60 )) $(( ${ahead#-} % 60 )))
for i in 1 2; do
  host=${hosts[$((i - 1))]}
  ws_var="LAB_SITE${i}_WS_NS"; dev_var="LAB_SITE${i}_DEV_NS"
  addr_var="LAB_SITE${i}_WS_ADDR"; devs_var="LAB_SITE${i}_DEV_ADDRS"
  mkdir -p "$work/$host/firmware" "$work/$host/folder"
  ip netns exec "${!dev_var}" env TZ="$sim_zone" "$sim" \
    --addresses "${!devs_var}" --no-stdin --quiet --control "$work/$host/sim.sock" \
    --firmware-dir "$work/$host/firmware" \
    --restart-delay 300 --set "all:loaded-firmware=$version" \
    --set "all:subnet-mask=255.255.255.0" --set "all:gateway=198.18.$i.1" \
    --set "1:name=$host door 1" --set "1:mac=02:52:56:00:0$i:01" \
    --set "2:name=$host door 2" --set "2:mac=02:52:56:00:0$i:02" \
    >"$work/$host/sim.log" 2>&1 &
  cat >"$work/$host/sshd_config" <<EOF
ListenAddress ${!addr_var}
HostKey $work/host_key
PidFile $work/$host/sshd.pid
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
EOF
  ip netns exec "${!ws_var}" /usr/sbin/sshd -D -e -f "$work/$host/sshd_config" \
    >"$work/$host/sshd.log" 2>&1 &
  sshd_pids+=($!)
  echo "${!addr_var} $(cut -d' ' -f1-2 "$work/host_key.pub")" >>"$work/known_hosts"
done
for host in "${hosts[@]}"; do
  wait_until 10 "the simulator of $host answers" test -S "$work/$host/sim.sock"
done
ask "$work/north/sim.sock" set 2 firmware "$version" >/dev/null
for i in 1 2; do
  addr_var="LAB_SITE${i}_WS_ADDR"
  wait_until 10 "sshd listens on ${!addr_var}" python3 -c '
import socket, sys; socket.create_connection((sys.argv[1], 22), 1).close()' "${!addr_var}"
done

# A small image: four data records and the end, as relvanta-fleet sends
# them (upper case, one a line), so the file a device keeps equals it.
python3 - "$work/image.hex" <<'EOF'
import sys
lines = []
for n in range(4):
    body = bytes([16, 0, n * 16, 0]) + bytes((n * 37 + k * 11) & 0xFF for k in range(16))
    lines.append(':' + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + '\n')
lines.append(':00000001FF\n')
open(sys.argv[1], 'w', newline='').write(''.join(lines))
EOF

cat >"$work/inventory.yml" <<EOF
doorlock_sites:
  hosts:
    north:
      ansible_host: $LAB_SITE1_WS_ADDR
      doorlock_working_folder: $work/north/folder
    south:
      ansible_host: $LAB_SITE2_WS_ADDR
      doorlock_working_folder: $work/south/folder
  vars:
    ansible_user: root
    ansible_python_interpreter: /usr/bin/python3
    doorlock_interface: $LAB_WS_LINK
    doorlock_fleet: $fleet
    doorlock_image: $work/image.hex
    doorlock_version: "$version"
    doorlock_logs: $work/logs
EOF
mkdir -p "$work/home"
printf "[defaults]\n" >"$work/ansible.cfg"
export HOME="$work/home" ANSIBLE_LOCAL_TEMP="$work/home/tmp" ANSIBLE_REMOTE_TMP="$work/remote-tmp"
export ANSIBLE_COLLECTIONS_PATH="$source_dir/ansible" ANSIBLE_PRIVATE_KEY_FILE="$work/client_key"
export ANSIBLE_SSH_ARGS="-o UserKnownHostsFile=$work/known_hosts -o IdentitiesOnly=yes -o ControlMaster=no"
export ANSIBLE_HOST_KEY_CHECKING=True ANSIBLE_TIMEOUT=5 ANSIBLE_STDOUT_CALLBACK=rv_record
export ANSIBLE_CALLBACK_PLUGINS="$source_dir/tests/support/ansible"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_CONFIG="$work/ansible.cfg"

# play NAME ARGS...: runs the example playbook; its record is NAME.json, its
# exit status in $played.
play() {
  local name="$1"
  shift
  set +e
  local start=$SECONDS
  ansible-playbook -i "$work/inventory.yml" "$playbook" "$@" >"$work/$name.json" 2>"$work/$name.err"
  played=$?
  set -e
  echo "run \"$name\" $*: exit status $played, $((SECONDS - start)) s"
}
value() { python3 "$results" "$work/$1.json" value "${@:2}"; }
stats() { python3 "$results" "$work/$1.json" stats "$2"; }
show() {
  echo "--- $1 (exit status $played)"
  sed -n '1,100p' "$work/$1.err"
  python3 -m json.tool "$work/$1.json" >"$work/$1.pretty" 2>&1 || true
  head -c 30000 "$work/$1.pretty"
  echo
  for host in "${hosts[@]}"; do echo "$host: $(stats "$1" "$host")"; done
}
macs_of() { printf '02:52:56:00:0%d:01\n02:52:56:00:0%d:02\n' "$1" "$1"; }

# Packets to the devices' own addresses on both segments (the scan's
# Request goes to the broadcast address, their Responses come from them).
capture_start() {
  local i dev_var
  capture_pids=()
  for i in 1 2; do
    dev_var="LAB_SITE${i}_DEV_NS"
    rm -f "$work/capture$i.pcap" "$work/capture$i.log"
    ip netns exec "${!dev_var}" tcpdump -i lab0 -n -U -w "$work/capture$i.pcap" ip \
      >"$work/capture$i.log" 2>&1 &
    capture_pids+=($!)
  done
  for i in 1 2; do
    wait_until 10 "tcpdump listens on site $i" grep -q "listening on" "$work/capture$i.log"
  done
}
capture_stop() {
  local pid
  for pid in "${capture_pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  for pid in "${capture_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
# captured SITE FILTER: how many captured packets of the site match FILTER.
captured() { tcpdump -n -r "$work/capture$1.pcap" "$2" 2>/dev/null | wc -l; }
site_devices() { local v="LAB_SITE${1}_DEV_ADDRS"; echo "${!v}" | sed 's/ / or /g'; }

# 1. Check mode: the scan answers, nothing goes to a device.
capture_start
play check --check
capture_stop
[ "$played" = 0 ] || { show check; fail "the playbook in check mode failed"; }
for i in 1 2; do
  sent=$(captured "$i" "dst host $(site_devices "$i")")
  answered=$(captured "$i" "src host $(site_devices "$i")")
  [ "$answered" -gt 0 ] || fail "site $i: the capture saw no Response to the scan in check mode"
  other=$((3 - i))
  crossed=$(captured "$i" "src net 198.18.$other.0/24 or src net 198.19.$other.0/24")
  [ "$crossed" = 0 ] || fail "site $i: $crossed packets of site $other crossed to its segment"
  [ "$sent" = 0 ] || { tcpdump -n -r "$work/capture$i.pcap" "dst host $(site_devices "$i")" | head;
                       fail "site $i: check mode sent $sent packets to the devices"; }
done
[ "$(value check north "Firmware to the controllers not yet on the version" would_load MacAddr)" = \
  "02:52:56:00:01:01" ] || { show check; fail "check mode: north would load other devices than the one not on $version"; }
[ "$(value check south "Firmware to the controllers not yet on the version" would_load MacAddr)" = \
  "$(macs_of 2)" ] || { show check; fail "check mode: south would not load both its devices"; }
for host in "${hosts[@]}"; do
  [ "$(state_of "$work/$host/sim.sock" 1 firmware)" = none ] || fail "check mode loaded $host's device 1"
done
[ ! -e "$work/logs" ] || fail "check mode brought logs to the controller"

# 2. The first run: found, loaded, set, logs brought.
play first
[ "$played" = 0 ] || { show first; fail "the first run failed"; }
for i in 1 2; do
  host=${hosts[$((i - 1))]}
  found=$(value first "$host" "Find the site's controllers" devices MacAddr | sort)
  [ "$found" = "$(macs_of "$i")" ] || { show first; fail "$host found [$found], not its own two devices"; }
  loaded=$(value first "$host" "Firmware to the controllers not yet on the version" loaded MacAddr | sort)
  sock="$work/$host/sim.sock"
  for dev in 1 2; do
    mac="02:52:56:00:0$i:0$dev"
    if [ "$host/$dev" = north/2 ]; then
      [ "$(state_of "$sock" 2 firmware)" = none ] || fail "north's device 2, already on $version, was loaded"
      ! grep -qx "$mac" <<<"$loaded" || fail "north reports its device 2 loaded"
      continue
    fi
    grep -qx "$mac" <<<"$loaded" || { show first; fail "$host does not report $mac loaded"; }
    [ "$(state_of "$sock" "$dev" firmware)" = loaded ] || fail "$host's device $dev was not loaded"
    cmp -s "$work/image.hex" "$(state_of "$sock" "$dev" firmware-file)" ||
      fail "$host's device $dev did not receive the image byte for byte"
  done
  set_clocks=$(value first "$host" "Clocks within the tolerance of the workstation's" set MacAddr | sort)
  [ "$set_clocks" = "$(macs_of "$i")" ] || { show first; fail "$host set the clocks of [$set_clocks]"; }
  logs=$(cd "$work/logs/$host" 2>/dev/null && ls | sort | xargs)
  expected_logs=$(macs_of "$i" | tr -d : | sed 's/$/.Log/' | xargs)
  [ "$logs" = "$expected_logs" ] || fail "$host's logs on the controller are [$logs], not [$expected_logs]"
  for log in $expected_logs; do
    grep -q "CLOCK SET" "$work/logs/$host/$log" || fail "$host's $log does not hold the clock's setting"
  done
done

# 3. The second run changes nothing.
play second
[ "$played" = 0 ] || { show second; fail "the second run failed"; }
for host in "${hosts[@]}"; do
  counts=$(stats second "$host")
  grep -q " changed=0 " <<<" $counts " || { show second; fail "the second run on $host: $counts"; }
done

# 4. South's workstation unreachable: south fails, north completes (and
# loads its device 1 again, put back on the old version).
ask "$work/north/sim.sock" set 1 firmware 2.07.3 >/dev/null
ip link set "$LAB_SITE2_CTL_LINK" down
play unreachable
[ "$played" != 0 ] || { show unreachable; fail "the run with south unreachable succeeded"; }
south=$(stats unreachable south)
north=$(stats unreachable north)
grep -q " unreachable=1 " <<<" $south " || { show unreachable; fail "south is not reported unreachable: $south"; }
grep -q "^ ok=4 .* failures=0 unreachable=0 " <<<" $north " || { show unreachable; fail "north did not complete its four tasks: $north"; }
[ "$(value unreachable north "Event logs to the controller, one folder per site" failed)" != true ] &&
  [ "$(value unreachable north "Event logs to the controller, one folder per site" logs MacAddr | wc -l)" = 2 ] ||
  { show unreachable; fail "north did not bring its logs with south unreachable"; }
[ "$(value unreachable north "Firmware to the controllers not yet on the version" loaded MacAddr)" = \
  "02:52:56:00:01:01" ] || { show unreachable; fail "north did not load its device 1 with south unreachable"; }

end_sshds
trap - EXIT
echo "two sites: check mode, first run, second run (changed=0) and an unreachable site as expected"
