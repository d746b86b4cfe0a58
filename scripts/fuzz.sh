#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan (build-fuzz/) and runs each one, inside
# a private network namespace, for a given time or number of inputs, one target after another.
#
#   scripts/fuzz.sh [--time SECONDS | --runs COUNT] [TARGET...]
#
# Without TARGET every target runs; --time 60 is the default. Each target starts from its seed
# corpus in tests/fuzz/corpus/TARGET and its crash inputs in tests/fuzz/crashes/TARGET, and keeps
# what it learns in build-fuzz/corpus/TARGET. A finding (a sanitizer report, a broken check, or
# an input that takes more than ten seconds) is written to build-fuzz/findings/TARGET/;
# once fixed, copy it into tests/fuzz/crashes/TARGET/ so that every build replays it as a test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

limit=(-max_total_time=60)
targets=()

while [ "$#" -gt 0 ]; do
    case "$1" in
        --time) limit=(-max_total_time="$2"); shift 2 ;;
        --runs) limit=(-runs="$2"); shift 2 ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done

"$root/scripts/setup.sh"

# Debian's clang and its sanitizer and libFuzzer runtimes; only this script needs them.
missing=()
for package in clang libclang-rt-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
    sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    sudo_if_needed apt-get update -qq
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVALITH_FUZZ=ON > /dev/null
nice cmake --build "$build" --target fuzz_targets --parallel "$(nproc)"

if [ "${#targets[@]}" -eq 0 ]; then
    for executable in "$build"/tests/fuzz/fuzz_*; do
        name="$(basename "$executable")"
        case "$name" in fuzz_replay_*|fuzz_seed_maker) continue ;; esac
        targets+=("${name#fuzz_}")
    done
fi

status=0
for target in "${targets[@]}"; do
    executable="$build/tests/fuzz/fuzz_$target"
    [ -x "$executable" ] || { echo "no such fuzz target: $target" >&2; exit 2; }

    work="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$work" "$findings"
    seeds=("$root/tests/fuzz/corpus/$target")
    [ -d "$root/tests/fuzz/crashes/$target" ] && seeds+=("$root/tests/fuzz/crashes/$target")

    echo "== $target"
    if ! (cd "$findings" && nice "$root/scripts/in-private-network.sh" \
            "$executable" "${limit[@]}" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$work" "${seeds[@]}"); then
        echo "== $target: FINDING, see $findings" >&2
        status=1
    fi
done

exit "$status"
