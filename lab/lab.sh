#!/usr/bin/env bash
# Network lab: a private network of namespaces for one run of the utility,
# the simulator or the tests, so that nothing reaches the machine's own
# interfaces.
#
#   lab/lab.sh [--devices N] [--uplink-devices N] -- COMMAND [ARGS...]
#
# Makes a workstation namespace and a device namespace joined by one veth
# link, gives the device side N device addresses, and runs COMMAND inside the
# workstation namespace.  With --uplink-devices N the workstation plays a
# laptop with two links: a second link (lab1) goes to an uplink namespace
# that holds the workstation's default route and N more device addresses in
# 198.19.0.0/16, and the device link (lab0) then has no default route.
#
# The lab is torn down when COMMAND ends or fails, and when the script
# receives TERM or INT (Ctrl-C): then every process in the lab (in every
# one of its namespaces) is sent TERM, those still running three seconds
# later are killed, and the script exits with 143 or 130.  Several labs may
# run at once: every name is unique.
#
# COMMAND sees these variables:
#   LAB_NAME        unique name of this lab
#   LAB_WS_NS       workstation namespace (COMMAND already runs in it)
#   LAB_DEV_NS      device namespace; start a device with
#                   ip netns exec "$LAB_DEV_NS" doorlock-sim ...
#   LAB_WS_ADDR     the workstation's lab address (198.18.0.1)
#   LAB_DEV_ADDR    the device namespace's own address (198.18.0.2)
#   LAB_DEVICES     how many device addresses were added
#   LAB_DEV_ADDRS   the device addresses, blank separated, in order
#                   (device i is 198.18.<1+(i-1)/250>.<1+(i-1)%250>)
#   LAB_HOSTNAME    the workstation's host name inside the lab
#   LAB_WS_LINK     the workstation's interface to the devices (lab0)
# and with --uplink-devices N:
#   LAB_UP_NS       uplink namespace (default route, N more devices)
#   LAB_WS_UP_LINK  the workstation's interface to it (lab1)
#   LAB_WS_UP_ADDR  the workstation's uplink address (198.19.0.1)
#   LAB_UP_ADDR     the uplink namespace's own address (198.19.0.2)
#   LAB_UP_DEVICES  N
#   LAB_UP_ADDRS    the uplink's device addresses, blank separated
#                   (device i is 198.19.<1+(i-1)/250>.<1+(i-1)%250>)
set -euo pipefail

# The opening comment, as help text under the name the script was run by.
usage() {
  echo "Usage: $(basename "$0") [--devices N] [--uplink-devices N] -- COMMAND [ARGS...]"
  echo
  sed -n '2,40p' "$0" | sed -e 's/^# \{0,1\}//' -e '/^  lab\/lab.sh \[/,+1d'
}

devices=3
uplink_devices=""
while [ $# -gt 0 ]; do
  case "$1" in
    --devices) devices="$2"; shift 2 ;;
    --uplink-devices) uplink_devices="$2"; shift 2 ;;
    --) shift; break ;;
    -h|--help) usage; exit 0 ;;
    *) echo "lab: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "lab: no command given" >&2; exit 2; }
if [ "$(id -u)" != 0 ]; then
  echo "lab: must run as root (network namespaces)" >&2; exit 2
fi

# Every lab is named after the script's process, so that labs left behind by
# a run that was killed outright can be told apart and removed.
name="rv$$-$(printf '%04x' $((RANDOM)))"
ws="${name}-ws"
dev="${name}-dev"
up="${name}-up"
hostname_in_lab="labws"

# The processes running inside the given namespaces (none for a namespace
# that does not exist).
namespace_pids() {
  local ns
  for ns in "$@"; do
    ip netns pids "$ns" 2>/dev/null || true
  done
}

# Waits up to MS milliseconds for the namespaces to hold no process; fails
# when some are still running then.
await_no_processes() {
  local deadline=$(($(date +%s%3N) + $1))
  shift
  while [ -n "$(namespace_pids "$@")" ]; do
    [ "$(date +%s%3N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Ends every process inside the given namespaces: TERM first, then KILL for
# those still running after three seconds.
stop_processes() {
  local pids
  pids=$(namespace_pids "$@")
  [ -n "$pids" ] || return 0
  kill $pids 2>/dev/null || true
  await_no_processes 3000 "$@" && return 0
  pids=$(namespace_pids "$@")
  [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
  await_no_processes 1000 "$@" || true
}

remove_namespace() {
  local ns="$1"
  if ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$ns"; then
    stop_processes "$ns"
    ip netns del "$ns" 2>/dev/null || true
  fi
  rm -rf "/etc/netns/$ns"
}

teardown() {
  # A second Ctrl-C or TERM does not cut the teardown short.
  trap '' INT TERM
  # Quietly: the shell's notice of the command killed here is no news.
  {
    stop_processes "$ws" "$dev" "$up"
    [ -z "${command_pid:-}" ] || wait "$command_pid" || true
  } 2>/dev/null
  remove_namespace "$ws"
  remove_namespace "$dev"
  remove_namespace "$up"
}

# Labs of runs that no longer exist (killed without a chance to clean up).
remove_stale_labs() {
  local ns owner
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^rv[0-9]+-[0-9a-f]{4}-(ws|dev|up)$'); do
    owner=${ns#rv}
    owner=${owner%%-*}
    kill -0 "$owner" 2>/dev/null || remove_namespace "$ns"
  done
}

remove_stale_labs
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ip netns add "$ws"
ip netns add "$dev"
ip link add lab0 netns "$ws" type veth peer name lab0 netns "$dev"

ip -n "$ws" link set lo up
ip -n "$ws" addr add 198.18.0.1/16 brd + dev lab0
ip -n "$ws" link set lab0 up
# A lab of one link keeps the workstation's default route on it; with an
# uplink the default route goes there (below).
[ -n "$uplink_devices" ] || ip -n "$ws" route add default dev lab0

ip -n "$dev" link set lo up
ip -n "$dev" addr add 198.18.0.2/16 brd + dev lab0
ip -n "$dev" link set lab0 up
ip -n "$dev" route add default dev lab0
for ns in "$ws" "$dev"; do
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 || true
done

# add_device_addresses NAMESPACE PREFIX COUNT LINK: device i gets
# PREFIX.<1+(i-1)/250>.<1+(i-1)%250>/16 on the namespace's interface LINK;
# the addresses are left in $added.
add_device_addresses() {
  local ns="$1" prefix="$2" count="$3" link="$4" batch a i
  added=""
  [ "$count" -gt 0 ] || return 0
  batch=$(mktemp)
  for ((i = 0; i < count; i++)); do
    a="$prefix.$((1 + i / 250)).$((1 + i % 250))"
    added="$added $a"
    echo "addr add $a/16 dev $link" >>"$batch"
  done
  ip -n "$ns" -batch "$batch"
  rm -f "$batch"
}

add_device_addresses "$dev" 198.18 "$devices" lab0
addrs="$added"

# The uplink: the workstation's second link, to the namespace that holds
# its default route, as a laptop's office network would.
up_addrs=""
if [ -n "$uplink_devices" ]; then
  ip netns add "$up"
  ip link add lab1 netns "$ws" type veth peer name lab1 netns "$up"
  ip -n "$ws" addr add 198.19.0.1/16 brd + dev lab1
  ip -n "$ws" link set lab1 up
  ip -n "$ws" route add default dev lab1
  ip -n "$up" link set lo up
  ip -n "$up" addr add 198.19.0.2/16 brd + dev lab1
  ip -n "$up" link set lab1 up
  ip -n "$up" route add default dev lab1
  ip netns exec "$up" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 || true
  add_device_addresses "$up" 198.19 "$uplink_devices" lab1
  up_addrs="$added"
  mkdir -p "/etc/netns/$up"
  printf '127.0.0.1\tlocalhost\n198.19.0.2\tlabup\n' >"/etc/netns/$up/hosts"
fi

# Host name resolution inside the lab: the workstation's name maps to its lab
# address (ip netns exec binds these files over /etc).
for ns in "$ws" "$dev"; do mkdir -p "/etc/netns/$ns"; done
printf '127.0.0.1\tlocalhost\n198.18.0.1\t%s\n' "$hostname_in_lab" >"/etc/netns/$ws/hosts"
printf '127.0.0.1\tlocalhost\n198.18.0.2\tlabdev\n' >"/etc/netns/$dev/hosts"

export LAB_NAME="$name" LAB_WS_NS="$ws" LAB_DEV_NS="$dev"
export LAB_WS_ADDR=198.18.0.1 LAB_DEV_ADDR=198.18.0.2
export LAB_DEVICES="$devices" LAB_DEV_ADDRS="${addrs# }" LAB_HOSTNAME="$hostname_in_lab"
export LAB_WS_LINK=lab0
if [ -n "$uplink_devices" ]; then
  export LAB_UP_NS="$up" LAB_WS_UP_LINK=lab1 LAB_WS_UP_ADDR=198.19.0.1 LAB_UP_ADDR=198.19.0.2
  export LAB_UP_DEVICES="$uplink_devices" LAB_UP_ADDRS="${up_addrs# }"
fi

# COMMAND runs in the background and the script waits for it, so that a TERM
# or INT sent to the script is acted on at once rather than when COMMAND
# ends.  It keeps the script's standard input, and INT and QUIT keep their
# default action in it (a background command would otherwise ignore them).
ip netns exec "$ws" unshare --uts -- env --default-signal=INT,QUIT \
  sh -c 'hostname "$0" && exec "$@"' "$hostname_in_lab" "$@" <&0 &
command_pid=$!
set +e
wait "$command_pid"
rc=$?
set -e
exit $rc
