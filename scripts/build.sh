#!/usr/bin/env bash
# Configures and builds one flavour: "release" (build/) or "sanitized" (build-sanitized/,
# AddressSanitizer and UndefinedBehaviorSanitizer).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-release}"

case "$flavour" in
    release)   dir="$root/build";           extra=() ;;
    sanitized) dir="$root/build-sanitized"; extra=(-DORVALITH_SANITIZE=ON) ;;
    *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" > /dev/null
cmake --build "$dir" --parallel "$(nproc)"
