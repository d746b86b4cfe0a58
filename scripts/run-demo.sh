#!/usr/bin/env bash
# The main job: the standalone program finding, driving and following a simulated unit, both
# inside a private network namespace joined by a veth pair, so nothing reaches this machine's
# real network.
#   computer side: orv-host 192.0.2.1/24      simulated unit: orv-unit 192.0.2.2/24 (later .3)
#
# What it shows, step by step, with the unit's own view of each step printed and, next to it,
# the program's: a picture of its window (in build/demo-pictures) and what that picture shows,
# read off its pixels by our window camera (tests/demo):
#   1. the program finds the unit by itself (broadcast, "/dinfo", "/info") and takes its values;
#   2. a knob turned on the unit's front panel moves the program's knob;
#   3. the unit is switched off: the program notices and searches;
#   4. the unit comes back at another address, and the program finds it there.
# Then the program stays open until you close it (or, with --once, the script ends there).
set -euo pipefail
[ -n "${DEMO_TRACE:-}" ] && set -x
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
    "$root/scripts/setup.sh"
    "$root/scripts/build.sh" release
    if [ -z "${DISPLAY:-}" ]; then
        exec "$root/scripts/in-private-network.sh" "$root/tests/hosting/desktop/on-own-display.sh" \
            "$0" --inside --virtual-display "$@"
    fi
    exec "$root/scripts/in-private-network.sh" "$0" --inside "$@"
fi
shift
virtual_display=false
[ "${1:-}" = "--virtual-display" ] && { virtual_display=true; shift; }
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
camera="$root/build/tests/demo/orvalith_window_camera"
pictures="$root/build/demo-pictures"
workdir="$(mktemp -d)"
# The program keeps its settings (among them the window's scale) below a home of the demo's own.
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$workdir/home" XDG_CONFIG_HOME="$workdir/config" XDG_DATA_HOME="$workdir/data" \
    XDG_DOCUMENTS_DIR="$workdir/documents"
mkdir -p "$HOME"
rm -rf "$pictures"
mkdir -p "$pictures"

cleanup() {
    if [ -n "${program_pid:-}" ] && kill -INT "$program_pid" 2>/dev/null; then
        # It writes its settings below the demo's home as it ends: let it, for up to 10 s.
        for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    fi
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

# The unit's six panel knobs as the camera's expectations: "knobs v0 .. v7 overrides ...".
panel_knobs() {
    local -a answer
    read -r -a answer <<<"$(unit knobs)"
    for id in 1 2 3 4 5 6; do printf -- '--knob %s=%s ' "$id" "${answer[$((id + 1))]}"; done
}

# Pictures the window once it shows what the arguments ask (or the time is up) and prints what
# the picture shows, after the words for "shown" or "not shown". The camera first moves the
# window into the screen's corner, away from the program's messages, which open in the middle.
window() {
    local name="$1" shown="$2" not_shown="$3" line status=0
    shift 3
    line="$("$camera" "$pictures/$name.png" --to-corner "$@" 2>"$workdir/camera-error")" || status=$?
    case "$status" in
        0) echo "   window: $shown: it $line" ;;
        1) echo "   window: $not_shown: it $line" ;;
        *) echo "   window: no picture: $(cat "$workdir/camera-error")"; return 0 ;;
    esac
    echo "           picture: $pictures/$name.png"
}

# Waits until the unit has sent its state to the program at least twice more.
wait_for_datagrams() {
    local from
    from="$(field datagrams)"
    for _ in $(seq 50); do
        [ "$(field datagrams)" -ge $((from + 2)) ] && return 0
        sleep 0.1
    done
}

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

if $virtual_display; then
    echo "No display found: the window opens on a virtual display ($DISPLAY) that nobody sees."
else
    echo "The window opens on display $DISPLAY."
fi
echo "At each step a picture of it is saved in $pictures."

# Knobs away from their defaults, so the window shows that it took them over.
for setting in "1 180" "3 120" "5 90"; do unit set $setting >/dev/null; done

say "The unit 0123456789 is at 192.0.2.2. Starting the program."
"$program" >/dev/null 2>&1 &
program_pid=$!

wait_for_program
say "1. The program found the unit and took its values over."
echo "   unit: $(unit stats)"
echo "   panel: $(unit knobs)"
# shellcheck disable=SC2046 # one word per option
window 1-found "connected, with the unit's values" "not as the unit is" \
    --address 192.0.2.2 $(panel_knobs)

say "2. Turning Size on the unit's front panel to 200."
unit override 3 200 >/dev/null
echo "   panel: $(unit knobs)"
window 2-size-200 "the program's Size knob followed" "the program's Size knob did NOT follow" \
    --knob 3=200 --timeout-ms 10000
unit release 3 >/dev/null
wait_for_datagrams

say "3. Switching the unit off."
unit power off >/dev/null
window 3-unit-lost "the program lost the unit and searches" "the program did NOT show that it lost the unit" \
    --searching --timeout-ms 20000

say "4. Switching it on again at 192.0.2.3: the program finds it there."
unit move 192.0.2.3 >/dev/null
wait_for_program
echo "   unit: $(unit stats)"
# shellcheck disable=SC2046 # one word per option
window 4-found-again "connected at the new address, with the unit's values" "not as the unit is" \
    --address 192.0.2.3 $(panel_knobs)

say "The pictures of the program's window are in $pictures."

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
