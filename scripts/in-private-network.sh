#!/usr/bin/env bash
# Runs a command in a fresh network namespace that has only its own loopback, so nothing it
# does can reach this machine's real interfaces. Tests that need more (veth pairs) add it
# themselves inside the namespace.
set -euo pipefail

if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [args...]" >&2
    exit 2
fi

if [ "$(id -u)" -eq 0 ]; then
    unshare_flags=(-n)
else
    unshare_flags=(-r -n)
fi

exec unshare "${unshare_flags[@]}" bash -c 'ip link set lo up && exec "$@"' private-network "$@"
