#!/usr/bin/env bash
# The main job: the standalone program finding, driving and following a simulated unit, both
# inside a private network namespace joined by a veth pair, so nothing reaches this machine's
# real network.
#   computer side: orv-host 192.0.2.1/24      simulated unit: orv-unit 192.0.2.2/24 (later .3)
#
# What it shows, step by step, with the unit's own view of each step printed:
#   1. the program finds the unit by itself (broadcast, "/dinfo", "/info") and takes its values;
#   2. a knob turned on the unit's front panel moves the program's knob;
#   3. the unit is switched off, comes back at another address, and the program follows it.
# Then the program stays open until you close it (or, with --once, the script ends there).
set -euo pipefail
[ -n "${DEMO_TRACE:-}" ] && set -x
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
    "$root/scripts/setup.sh"
    "$root/scripts/build.sh" release
    exec "$root/scripts/in-private-network.sh" "$0" --inside "$@"
fi
shift
once=false
[ "${1:-}" = "--once" ] && once=true

ip link add orv-host type veth peer name orv-unit
ip addr add 192.0.2.1/24 dev orv-host
ip addr add 192.0.2.2/24 dev orv-unit
ip addr add 192.0.2.3/24 dev orv-unit
ip link set orv-host up
ip link set orv-unit up
# Both ends live in this namespace: let packets between its own addresses cross the wire.
for end in orv-host orv-unit; do sysctl -qw "net.ipv4.conf.$end.accept_local=1"; done

simulator="$root/build/tools/unit_simulator/orvalith-unit-sim"
program="$root/build/formats/OrvalithV2_artefacts/RelWithDebInfo/Standalone/OrvalithV2"
workdir="$(mktemp -d)"
export XDG_CONFIG_HOME="$workdir/config" XDG_DATA_HOME="$workdir/data" XDG_DOCUMENTS_DIR="$workdir/documents"

cleanup() {
    [ -n "${program_pid:-}" ] && kill -INT "$program_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${simulator_pid:-}" ] && kill "$simulator_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

# The unit streams its data to the subnet's broadcast address, as units on a LAN do.
mkfifo "$workdir/to-unit" "$workdir/from-unit"
"$simulator" --unit 192.0.2.2,serial=0123456789,http=80,data=50002,stream-to=broadcast \
    <"$workdir/to-unit" >"$workdir/from-unit" 2>/dev/null &
simulator_pid=$!
exec 3>"$workdir/to-unit" 4<"$workdir/from-unit"
read -r ready <&4
[ "$ready" = "ready" ] || { echo "the simulated unit did not start" >&2; exit 1; }

# One command to the unit; its one-line answer is printed.
unit() { echo "unit 0 $*" >&3; local answer; read -r answer <&4; echo "$answer"; }
field() { unit stats | tr ' ' '\n' | sed -n "s/^$1=//p"; }
say() { echo; echo "== $*"; }

# Waits up to 30 s until the program has asked the unit for its data port. (Both sides share
# this namespace, so the unit sees the question come from one of its own addresses.)
wait_for_program() {
    for _ in $(seq 60); do
        [ "$(field info-requester)" != "none" ] && return 0
        sleep 0.5
    done
    echo "the program did not connect" >&2
    exit 1
}

if [ -z "${DISPLAY:-}" ]; then
    echo "No display found: the window opens on a virtual display."
    Xvfb :97 -screen 0 1280x1024x24 -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:97
    sleep 1
fi

# Knobs away from their defaults, so the window shows that it took them over.
for setting in "1 180" "3 120" "5 90"; do unit set $setting >/dev/null; done

say "The unit 0123456789 is at 192.0.2.2. Starting the program."
"$program" >/dev/null 2>&1 &
program_pid=$!

wait_for_program
say "The program found the unit and took its values over."
echo "   unit: $(unit stats)"
echo "   panel: $(unit knobs)"

say "Turning Size on the unit's front panel to 200: the program's Size knob follows."
unit override 3 200 >/dev/null
sleep 2
unit release 3 >/dev/null
echo "   panel: $(unit knobs)"

say "Switching the unit off."
unit power off >/dev/null
sleep 5
say "Switching it on again at 192.0.2.3: the program finds it there."
unit move 192.0.2.3 >/dev/null
wait_for_program
echo "   unit: $(unit stats)"

if $once; then
    say "Done."
    exit 0
fi

say "The program keeps running; close its window (or press Ctrl+C) to end."
echo "   Commands for the unit can be typed here, e.g. 'override 1 100', 'knobs', 'stats'."
while kill -0 "$program_pid" 2>/dev/null; do
    if read -r -t 1 line; then
        [ -n "$line" ] && unit "$line"
    fi
done
