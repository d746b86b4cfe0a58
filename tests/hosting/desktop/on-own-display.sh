#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Tests that send real pointer and key input to
# windows need a screen nobody else draws on: another test's window popping up would take the
# click. The server picks a free display number itself, so parallel runs never collide.
set -euo pipefail

number_file="$(mktemp)"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1600x1000x24 3>"$number_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number_file"' EXIT

for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    kill -0 "$server" 2>/dev/null || { echo "the virtual display did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$number_file" ] || { echo "the virtual display gave no number" >&2; exit 1; }

DISPLAY=":$(head -n1 "$number_file")" "$@"
