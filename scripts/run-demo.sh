#!/usr/bin/env bash
# The main job: the standalone program driving a simulated unit, both inside a private network
# namespace joined by a veth pair, so nothing reaches this machine's real network.
#   computer side: orv-host 192.0.2.1/24      simulated unit: orv-unit 192.0.2.2/24
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
    "$root/scripts/setup.sh"
    "$root/scripts/build.sh" release
    exec "$root/scripts/in-private-network.sh" "$0" --inside
fi

ip link add orv-host type veth peer name orv-unit
ip addr add 192.0.2.1/24 dev orv-host
ip addr add 192.0.2.2/24 dev orv-unit
ip link set orv-host up
ip link set orv-unit up

simulator="$root/build/tools/unit_simulator/orvalith-unit-sim"
program="$root/build/formats/OrvalithV2_artefacts/RelWithDebInfo/Standalone/OrvalithV2"

cleanup() { [ -n "${simulator_pid:-}" ] && kill "$simulator_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -x "$simulator" ]; then
    "$simulator" --ignore-stdin --unit 192.0.2.2,serial=0123456789,http=80,data=50001 &
    simulator_pid=$!
    echo "Simulated unit at 192.0.2.2 (serial 0123456789)."
fi

if [ -n "${DISPLAY:-}" ]; then
    "$program"
else
    echo "No display found: running under a virtual display (close with Ctrl+C)."
    xvfb-run -a "$program"
fi
