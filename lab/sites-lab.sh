#!/usr/bin/env bash
# Network lab of several sites: each site a segment of its own (a
# workstation namespace and a device namespace joined by one veth link), and
# a control namespace joined to every site's workstation by a routed link of
# its own, so that nothing reaches the machine's own interfaces.
#
#   lab/sites-lab.sh [--sites N] [--devices N] -- COMMAND [ARGS...]
#
# Site i (from 1) has the segment 198.18.i.0/24: its workstation is
# 198.18.i.1 on lab0, its device namespace 198.18.i.2 with N device
# addresses 198.18.i.11 and on.  The control namespace reaches the site's
# workstation over the link 198.19.i.0/24 (control 198.19.i.1 on site<i>,
# workstation 198.19.i.2 on ctl0); it forwards between the links as a
# router does, and the workstations' default routes point to it.  A router
# forwards no broadcast, so a scan on one site never reaches another.
# COMMAND runs in the control namespace.
#
# The lab is torn down when COMMAND ends or fails, and when the script
# receives TERM or INT (Ctrl-C): then every process in the lab (in every
# one of its namespaces) is sent TERM, those still running three seconds
# later are killed, and the script exits with 143 or 130.  Several labs may
# run at once: every name is unique.
#
# COMMAND sees these variables:
#   LAB_NAME             unique name of this lab
#   LAB_CTL_NS           control namespace (COMMAND already runs in it)
#   LAB_SITES            how many sites
#   LAB_SITE<i>_WS_NS    site i's workstation namespace
#   LAB_SITE<i>_DEV_NS   site i's device namespace
#   LAB_SITE<i>_WS_ADDR  the workstation's address on its link to the control
#                        namespace (198.19.i.2)
#   LAB_SITE<i>_CTL_LINK the control namespace's interface to site i (site<i>)
#   LAB_SITE<i>_DEV_ADDRS the site's device addresses, blank separated
#   LAB_WS_LINK          every workstation's interface to its devices (lab0)
set -euo pipefail

# The opening comment, as help text under the name the script was run by.
usage() {
  echo "Usage: $(basename "$0") [--sites N] [--devices N] -- COMMAND [ARGS...]"
  echo
  sed -n '2,34p' "$0" | sed -e 's/^# \{0,1\}//' -e '/^  lab\/sites-lab.sh \[/,+1d'
}

sites=2
devices=2
while [ $# -gt 0 ]; do
  case "$1" in
    --sites) sites="$2"; shift 2 ;;
    --devices) devices="$2"; shift 2 ;;
    --) shift; break ;;
    -h|--help) usage; exit 0 ;;
    *) echo "sites-lab: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "sites-lab: no command given" >&2; exit 2; }
if [ "$(id -u)" != 0 ]; then
  echo "sites-lab: must run as root (network namespaces)" >&2; exit 2
fi
case "$sites" in ''|*[!0-9]*) echo "sites-lab: --sites needs 1 to 200" >&2; exit 2 ;; esac
case "$devices" in ''|*[!0-9]*) echo "sites-lab: --devices needs 0 to 200" >&2; exit 2 ;; esac
if [ "$sites" -lt 1 ] || [ "$sites" -gt 200 ] || [ "$devices" -gt 200 ]; then
  echo "sites-lab: --sites needs 1 to 200, --devices 0 to 200" >&2; exit 2
fi

# Every lab is named after the script's process, so that labs left behind by
# a run that was killed outright can be told apart and removed.
name="rvs$$-$(printf '%04x' $((RANDOM)))"
ctl="${name}-ctl"
namespaces=("$ctl")
for ((i = 1; i <= sites; i++)); do namespaces+=("${name}-ws$i" "${name}-dev$i"); done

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
  local ns
  {
    stop_processes "${namespaces[@]}"
    [ -z "${command_pid:-}" ] || wait "$command_pid" || true
  } 2>/dev/null
  for ns in "${namespaces[@]}"; do remove_namespace "$ns"; done
  rm -f "${batch:-}"
}

# Labs of runs that no longer exist (killed without a chance to clean up).
remove_stale_labs() {
  local ns owner
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' |
              grep -E '^rvs[0-9]+-[0-9a-f]{4}-(ctl|ws[0-9]+|dev[0-9]+)$'); do
    owner=${ns#rvs}
    owner=${owner%%-*}
    kill -0 "$owner" 2>/dev/null || remove_namespace "$ns"
  done
}

remove_stale_labs
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ip netns add "$ctl"
ip -n "$ctl" link set lo up
ip netns exec "$ctl" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 || true
# The control namespace routes between the sites' links.
ip netns exec "$ctl" sysctl -qw net.ipv4.ip_forward=1
mkdir -p "/etc/netns/$ctl"
printf '127.0.0.1\tlocalhost\n' >"/etc/netns/$ctl/hosts"

batch=$(mktemp)
for ((i = 1; i <= sites; i++)); do
  ws="${name}-ws$i"
  dev="${name}-dev$i"
  ip netns add "$ws"
  ip netns add "$dev"
  for ns in "$ws" "$dev"; do
    ip -n "$ns" link set lo up
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 || true
  done

  # The site's segment.
  ip link add lab0 netns "$ws" type veth peer name lab0 netns "$dev"
  ip -n "$ws" addr add "198.18.$i.1/24" brd + dev lab0
  ip -n "$ws" link set lab0 up
  ip -n "$dev" addr add "198.18.$i.2/24" brd + dev lab0
  ip -n "$dev" link set lab0 up
  ip -n "$dev" route add default dev lab0
  addrs=""
  : >"$batch"
  for ((d = 0; d < devices; d++)); do
    a="198.18.$i.$((11 + d))"
    addrs="$addrs $a"
    echo "addr add $a/24 dev lab0" >>"$batch"
  done
  [ "$devices" -eq 0 ] || ip -n "$dev" -batch "$batch"

  # The routed link to the control namespace.
  ip link add "site$i" netns "$ctl" type veth peer name ctl0 netns "$ws"
  ip -n "$ctl" addr add "198.19.$i.1/24" dev "site$i"
  ip -n "$ctl" link set "site$i" up
  ip -n "$ws" addr add "198.19.$i.2/24" dev ctl0
  ip -n "$ws" link set ctl0 up
  ip -n "$ws" route add default via "198.19.$i.1" dev ctl0

  mkdir -p "/etc/netns/$ws" "/etc/netns/$dev"
  printf '127.0.0.1\tlocalhost\n198.19.%d.2\tlabws%d\n' "$i" "$i" >"/etc/netns/$ws/hosts"
  printf '127.0.0.1\tlocalhost\n198.18.%d.2\tlabdev%d\n' "$i" "$i" >"/etc/netns/$dev/hosts"
  printf '198.19.%d.2\tlabws%d\n' "$i" "$i" >>"/etc/netns/$ctl/hosts"

  export "LAB_SITE${i}_WS_NS=$ws" "LAB_SITE${i}_DEV_NS=$dev" "LAB_SITE${i}_WS_ADDR=198.19.$i.2"
  export "LAB_SITE${i}_CTL_LINK=site$i" "LAB_SITE${i}_DEV_ADDRS=${addrs# }"
done
rm -f "$batch"

export LAB_NAME="$name" LAB_CTL_NS="$ctl" LAB_SITES="$sites" LAB_WS_LINK=lab0

# COMMAND runs in the background and the script waits for it, so that a TERM
# or INT sent to the script is acted on at once rather than when COMMAND
# ends.  It keeps the script's standard input, and INT and QUIT keep their
# default action in it.
ip netns exec "$ctl" env --default-signal=INT,QUIT "$@" <&0 &
command_pid=$!
set +e
wait "$command_pid"
rc=$?
set -e
exit $rc
