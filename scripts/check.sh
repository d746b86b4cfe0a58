#!/usr/bin/env bash
# The whole check on a fresh machine: installs what is missing, builds everything twice (plain
# and with sanitizers) and runs every test of both builds inside a private network namespace,
# under a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh"

status=0
for flavour in release sanitized; do
    echo "== $flavour build"
    "$root/scripts/build.sh" "$flavour"

    dir="$root/build"
    [ "$flavour" = sanitized ] && dir="$root/build-sanitized"

    echo "== $flavour tests"
    # Without -noreset the display server resets whenever its last client leaves; a test process
    # that connects just then can find its connection closed under it and die of SIGPIPE.
    "$root/scripts/in-private-network.sh" \
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" || status=1
done

exit "$status"
