#!/usr/bin/env bash
# Takes the window's pictures shown in the README (docs/screenshots) on a virtual display of its
# own with a window manager, as a person sees the window; the program moves itself into a private
# network. Build first: scripts/build.sh release
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$root/build/tests/orvalith_window_screenshots"
out="$root/docs/screenshots"

[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 2; }
mkdir -p "$out"
ORVALITH_SCREENSHOT_DIR="$out" "$root/scripts/in-private-network.sh" \
    "$root/tests/hosting/desktop/on-own-display.sh" --screen 1600x1200 "$program"
