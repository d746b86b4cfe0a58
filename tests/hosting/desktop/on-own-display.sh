#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Tests that send real pointer and key input to
# windows need a screen nobody else draws on: another test's window popping up would take the
# click.
#
# A window manager (openbox) runs on it, as on a person's desktop, unless --bare comes first:
# then the display is as a fresh server has it, with none of the names a window manager would
# have made. --screen WIDTHxHEIGHT sets the screen's size (1600x1000 unless given).
set -euo pipefail

bare=false
screen=1600x1000
while [ $# -gt 0 ]; do
    case "$1" in
        --bare) bare=true; shift ;;
        --screen) screen="$2"; shift 2 ;;
        *) break ;;
    esac
done

server=
manager=
cleanup() {
    [ -n "$manager" ] && { kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null; }
    [ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
}
trap cleanup EXIT

# A display number is taken through its lock file in /tmp, which every server on the machine
# honours whatever network namespace it runs in. The socket a program connects through,
# /tmp/.X11-unix/X<number>, is shared across namespaces too: a server that asked only its own
# namespace which numbers are free could take one in use and its socket from under the other.
start_server() {
    local number="$1"
    Xvfb ":$number" -nolisten tcp -noreset -screen 0 "${screen}x24" 2>/dev/null &
    server=$!

    for _ in $(seq 100); do
        # Gone: another server holds the number.
        kill -0 "$server" 2>/dev/null || { wait "$server" 2>/dev/null; server=; return 1; }
        if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock")" = "$server" ] \
            && DISPLAY=":$number" xprop -root >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done

    kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; server=
    return 1
}

first=$((200 + RANDOM % 20000))
for number in $(seq "$first" "$((first + 50))"); do
    # A socket without a lock file may belong to a server that took its number otherwise.
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    start_server "$number" && break
done
[ -n "$server" ] || { echo "the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$number"

if ! "$bare"; then
    openbox --sm-disable >/dev/null 2>&1 &
    manager=$!

    # Windows made before the manager took the screen would miss its frame and focus.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        kill -0 "$manager" 2>/dev/null || { echo "the window manager did not start" >&2; exit 1; }
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
        || { echo "the window manager did not take the screen" >&2; exit 1; }
fi

"$@"
