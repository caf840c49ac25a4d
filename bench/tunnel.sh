#!/usr/bin/env bash
# Figures of the Linux tunnel library and its service between network
# namespaces (root only;
# nothing outside the namespaces it makes is touched):
#   - click on connect to the status datagram with a real WireGuard handshake,
#     and the library's own time to install the routes (the mainland-China
#     ranges around the tunnel, about 7,500): bench_connect's BM_ClickToConnected;
#     and the same tunnel made by hand with wireguard-go, wg and ip, for scale;
#   - recovery: the default route moved to a second uplink while connected,
#     until traffic flows through the tunnel again: BM_NetworkChangeToTraffic;
#   - throughput through the tunnel against the same namespaces without it
#     (iperf3, 5 s each way), and the CPU the tunnel's two wireguard-go
#     processes spent per GB carried.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
[ "$(id -u)" -eq 0 ] || { echo "tunnel.sh: needs root (network namespaces)" >&2; exit 1; }
cmake --build "$BUILD_DIR" -j2 --target bench_connect vyr-echo-responder corvel1743638400 vyr-tunneld >/dev/null
ns=vyrb-client
peers=$PWD/$BUILD_DIR/bench-peers.json
cleanup() {
  [ -n "${tunneld_pid:-}" ] && kill "$tunneld_pid" 2>/dev/null && wait "$tunneld_pid" 2>/dev/null
  tools/linepeers/linepeers down vyrb || true
  ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
}
trap cleanup EXIT
ip netns del "$ns" 2>/dev/null || true
ip netns add "$ns"
tools/linepeers/linepeers up vyrb "$ns" tools/devservice/seed.json "$peers" "$PWD/$BUILD_DIR/tools/linepeers/vyr-echo-responder"
# The tunnel service in the namespace, as the package runs it (root).
export VYR_TUNNEL_SOCKET=$PWD/$BUILD_DIR/bench-tunneld.sock
ip netns exec "$ns" "$BUILD_DIR/tunnel/vyr-tunneld" --socket "$VYR_TUNNEL_SOCKET" \
  --state "$PWD/$BUILD_DIR/bench-tunneld-state" 2>"$BUILD_DIR/bench-tunneld.log" &
tunneld_pid=$!
for _ in $(seq 1 50); do [ -S "$VYR_TUNNEL_SOCKET" ] && break; sleep 0.1; done

echo "== click to connected (real handshake)"
VYR_BENCH_LINE_PEERS=$peers ip netns exec "$ns" "$BUILD_DIR/bench/bench_connect" --benchmark_filter=ClickToConnected

echo "== the same tunnel to line 101 made by hand (wireguard-go, wg, ip), to the line's first answer"
hand_key=$(wg genkey)
ip netns exec vyrb-l101 wg set vyrb101 peer "$(wg pubkey <<<"$hand_key")" allowed-ips 10.244.200.1/32
line_pub=$(printf '%b' "$(printf 'dev line 101' | sha256sum | cut -c1-64 | sed 's/../\\x&/g')" | base64 | wg pubkey)
line_endpoint=$(jq -r '."101".endpoint' "$peers")
for _ in $(seq 10); do
  s=$(date +%s%N)
  ip netns exec "$ns" env WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 sh -c "
    wireguard-go vyrh0 >/dev/null 2>&1 &&
    wg set vyrh0 private-key /dev/stdin peer '$line_pub' endpoint '$line_endpoint' allowed-ips 10.244.0.1/32 <<KEY &&
$hand_key
KEY
    ip addr add 10.244.200.1/32 dev vyrh0 && ip link set vyrh0 up && ip route add 10.244.0.1/32 dev vyrh0 &&
    until curl -s -o /dev/null -m 0.2 http://10.244.0.1/; do :; done"
  e=$(date +%s%N)
  echo $(( (e - s) / 1000 ))
  ip netns exec "$ns" ip link del vyrh0
done | sort -n | awk '{a[NR] = $1} END {printf "hand-made connect: %.1f ms (median of %d)\n", a[int((NR + 1) / 2)] / 1000, NR}'

echo "== default route moved to the other uplink while connected: until the line's host answers"
echo "   through the tunnel (the time), and until the session has reconnected on the new path (reconnected_ms)"
tools/linepeers/linepeers uplink vyrb "$ns"
VYR_BENCH_UPLINK=1 VYR_BENCH_LINE_PEERS=$peers ip netns exec "$ns" "$BUILD_DIR/bench/bench_connect" \
  --benchmark_filter=NetworkChangeToTraffic
ip netns exec "$ns" sh -c 'ip link set vyr-out up; ip route replace default via 192.0.2.1 dev vyr-out; ip link del vyr-out2' || true

# CPU ticks of every wireguard-go process (the client's and the lines').
wg_ticks() {
  local total=0 pid
  for pid in $(pgrep -x wireguard-go); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  echo "$total"
}
iperf() {  # TARGET: prints Mbit/s received
  ip netns exec "$ns" iperf3 -c "$1" -t 5 -J | jq '.end.sum_received.bits_per_second / 1e6 | floor'
}
ip netns exec vyrb-l101 iperf3 -s -D -p 5201 --pidfile "$PWD/$BUILD_DIR/bench-iperf.pid"
sleep 0.3
echo "== throughput"
echo "without the tunnel (to 198.51.100.101): $(iperf 198.51.100.101) Mbit/s"
# The same line's inside address, through a tunnel the library makes.
script=$BUILD_DIR/bench-through.sh
cat > "$script" <<INNER
before=\$($(declare -f wg_ticks); wg_ticks)
bytes=\$(iperf3 -c 10.244.0.1 -t 5 -J | jq '.end.sum_received.bytes')
after=\$($(declare -f wg_ticks); wg_ticks)
echo "through the tunnel (to 10.244.0.1): \$((bytes * 8 / 5 / 1000000)) Mbit/s; wireguard-go CPU \$(( (after - before) * 1000 / $(getconf CLK_TCK) )) ms for \$((bytes / 1000000)) MB"
INNER
VYR_BENCH_LINE_PEERS=$peers VYR_BENCH_WHILE_CONNECTED="bash $PWD/$script" ip netns exec "$ns" \
  "$BUILD_DIR/bench/bench_connect" --benchmark_filter=none
kill "$(cat "$PWD/$BUILD_DIR/bench-iperf.pid")" 2>/dev/null || true
