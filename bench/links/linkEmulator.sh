#!/usr/bin/env bash
# Runs a command beside an emulated link between two network namespaces of its own.
#
#   linkEmulator.sh FORWARDER [--tcp-congestion NAME] [forwarder options: --rate-mbit R --rtt-ms T ...]
#       -- COMMAND [ARGS...]
#
# Creates a client-side and a node-side namespace (loopback up, nothing routed out of them),
# starts FORWARDER (quillmer-link-forwarder), which opens a TUN device in each, gives the devices
# the two addresses of a /30 (of a /126 with --ipv6), runs COMMAND in the initial namespace with
#   QUILLMER_LINK_CLIENT_NS, QUILLMER_LINK_NODE_NS, QUILLMER_LINK_CLIENT_ADDR, QUILLMER_LINK_NODE_ADDR,
# QUILLMER_LINK_STATS (a file the forwarder keeps current: client->node packets and bytes offered
# to the link, queue drops, random losses and when a path change fired) and
# QUILLMER_LINK_FORWARDER_PID (SIGUSR1 to it arms a path change again, see --path-change in
# linkForwarder.cpp) set, and removes the forwarder and both namespaces on every way out. Needs root.
# --tcp-congestion sets the TCP congestion control of both namespaces (a new namespace takes the
# host's, which says nothing about the machines at either end of a real link); it is exported as
# QUILLMER_LINK_TCP_CONGESTION.
# --node-hop-mtu N puts a router in the path: the node-side namespace forwards to a third one
# over a veth pair of MTU N (a tunnel or VPN on the way), answering a larger packet that may not
# be fragmented with ICMP "fragmentation needed"; QUILLMER_LINK_NODE_NS and
# QUILLMER_LINK_NODE_ADDR then name that third namespace and its address.
# --ipv6 addresses the link (and the hop) with IPv6 instead of IPv4: unique local addresses that
# exist only inside these namespaces; a narrow hop then answers with ICMPv6 "packet too big".
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "linkEmulator.sh: needs root (network namespaces and TUN devices)" >&2
  exit 77
fi
forwarder=$1
shift
forwarderArgs=()
tcpCongestion=
hopMtu=
ipv6=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  if [ "$1" = "--tcp-congestion" ] && [ $# -ge 2 ]; then
    tcpCongestion=$2
    shift 2
    continue
  fi
  if [ "$1" = "--node-hop-mtu" ] && [ $# -ge 2 ]; then
    hopMtu=$2
    shift 2
    continue
  fi
  if [ "$1" = "--ipv6" ]; then
    ipv6=1
    shift
    continue
  fi
  forwarderArgs+=("$1")
  shift
done
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
  echo "usage: linkEmulator.sh FORWARDER [options] -- COMMAND [ARGS...]" >&2
  exit 2
fi

clientNs=quillmer-link-c-$$
nodeNs=quillmer-link-n-$$
hostNs=quillmer-link-h-$$
device=qlk0
# The two ends of the link, the router's and the node's ends of the hop, and their prefix lengths.
if [ -n "$ipv6" ]; then
  clientAddr=fd77::1 nodeAddr=fd77::2 linkPrefix=126
  routerHopAddr=fd77:1::1 hostAddr=fd77:1::2 hopNet=fd77:1::/126 hopPrefix=126
else
  clientAddr=10.77.0.1 nodeAddr=10.77.0.2 linkPrefix=30
  routerHopAddr=10.77.1.1 hostAddr=10.77.1.2 hopNet=10.77.1.0/30 hopPrefix=30
fi
forwarderPid=
commandPid=
fifo=$(mktemp -u)
stats=$(mktemp)

cleanup() {
  if [ -n "$commandPid" ]; then
    kill "$commandPid" 2>/dev/null || true
    wait "$commandPid" 2>/dev/null || true
  fi
  if [ -n "$forwarderPid" ]; then
    kill "$forwarderPid" 2>/dev/null || true
    wait "$forwarderPid" 2>/dev/null || true
  fi
  # Every process left in a namespace (a daemon started there) goes with it.
  for ns in "$clientNs" "$nodeNs" "$hostNs"; do
    if [ -e "/run/netns/$ns" ]; then
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
      ip netns delete "$ns" 2>/dev/null || true
    fi
  done
  rm -f "$fifo" "$stats" "$stats.new"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Devices of an IPv6 namespace skip duplicate address detection: their addresses (the link-local
# ones neighbour discovery needs too) are usable at once, not after a second or two in which
# every packet waits.
noDad() {
  if [ -n "$ipv6" ]; then
    ip netns exec "$1" sysctl -qw net.ipv6.conf.default.accept_dad=0 net.ipv6.conf.all.accept_dad=0
  fi
}
ip netns add "$clientNs"
ip netns add "$nodeNs"
noDad "$clientNs"
noDad "$nodeNs"
ip -n "$clientNs" link set lo up
ip -n "$nodeNs" link set lo up
if [ -n "$tcpCongestion" ]; then
  for ns in "$clientNs" "$nodeNs"; do
    ip netns exec "$ns" sysctl -qw net.ipv4.tcp_congestion_control="$tcpCongestion"
  done
fi
tcpCongestion=$(ip netns exec "$clientNs" sysctl -n net.ipv4.tcp_congestion_control)

mkfifo "$fifo"
"$forwarder" --client-ns "$clientNs" --node-ns "$nodeNs" --device "$device" --stats "$stats" \
  "${forwarderArgs[@]}" >"$fifo" &
forwarderPid=$!
if ! read -r -t 10 line <"$fifo" || [ "$line" != ready ]; then
  echo "linkEmulator.sh: the forwarder did not start" >&2
  exit 1
fi

ip -n "$clientNs" addr add "$clientAddr/$linkPrefix" dev "$device"
ip -n "$nodeNs" addr add "$nodeAddr/$linkPrefix" dev "$device"
ip -n "$clientNs" link set "$device" up
ip -n "$nodeNs" link set "$device" up

serverNs=$nodeNs
serverAddr=$nodeAddr
if [ -n "$hopMtu" ]; then
  # The node side becomes a router; the node itself sits behind its narrow next hop.
  ip netns add "$hostNs"
  noDad "$hostNs"
  ip -n "$hostNs" link set lo up
  ip -n "$nodeNs" link add hop0 mtu "$hopMtu" type veth peer name hop0 netns "$hostNs"
  ip -n "$hostNs" link set hop0 mtu "$hopMtu"
  ip -n "$nodeNs" addr add "$routerHopAddr/$hopPrefix" dev hop0
  ip -n "$hostNs" addr add "$hostAddr/$hopPrefix" dev hop0
  ip -n "$nodeNs" link set hop0 up
  ip -n "$hostNs" link set hop0 up
  if [ -n "$ipv6" ]; then
    ip netns exec "$nodeNs" sysctl -qw net.ipv6.conf.all.forwarding=1
  else
    ip netns exec "$nodeNs" sysctl -qw net.ipv4.ip_forward=1
  fi
  ip -n "$clientNs" route add "$hopNet" via "$nodeAddr"
  ip ${ipv6:+-6} -n "$hostNs" route add default via "$routerHopAddr"
  if [ -n "$tcpCongestion" ]; then
    ip netns exec "$hostNs" sysctl -qw net.ipv4.tcp_congestion_control="$tcpCongestion"
  fi
  serverNs=$hostNs
  serverAddr=$hostAddr
fi

export QUILLMER_LINK_CLIENT_NS=$clientNs QUILLMER_LINK_NODE_NS=$serverNs
export QUILLMER_LINK_CLIENT_ADDR=$clientAddr QUILLMER_LINK_NODE_ADDR=$serverAddr
export QUILLMER_LINK_TCP_CONGESTION=$tcpCongestion
export QUILLMER_LINK_STATS=$stats QUILLMER_LINK_FORWARDER_PID=$forwarderPid
# In the background with its own stdin, so a signal reaches the traps while it runs.
"$@" <&0 &
commandPid=$!
status=0
wait "$commandPid" || status=$?
commandPid=
exit "$status"
