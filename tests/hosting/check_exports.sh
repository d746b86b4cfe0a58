#!/usr/bin/env bash
# Usage: check_exports.sh LIBRARY SYMBOL...
# Fails unless LIBRARY's dynamic symbol table defines exactly the given symbols: anything more
# can be bound by other modules in the same host process, or pin the library in memory.
set -euo pipefail

library=$1
shift

[[ -f "$library" ]] || { echo "no such library: $library" >&2; exit 1; }

actual=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort -u)
expected=$(printf '%s\n' "$@" | sort -u)

if [[ "$actual" != "$expected" ]]; then
    echo "exports of $library differ from the format's entry points (< actual, > expected):" >&2
    diff <(echo "$actual") <(echo "$expected") >&2 || true
    exit 1
fi

echo "exports of $library:" $actual
