#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan (build-fuzz/) and runs each one, inside
# a private network namespace, for a given time or number of inputs.
#
#   scripts/fuzz.sh [--time SECONDS | --runs COUNT] [--jobs N] [TARGET...]
#
# Without TARGET every target runs; --time 60 is the default. --jobs runs up to N targets at once
# (default 1; each target's output then goes to build-fuzz/logs/TARGET.log). Each target starts
# from its seed corpus in tests/fuzz/corpus/TARGET and its crash inputs in
# tests/fuzz/crashes/TARGET, with the dictionary of its format's tokens from
# tests/fuzz/dictionaries and inputs up to the largest its reader takes, from the first input on
# (libFuzzer's own slow ramp of the length would stay at a few kilobytes for a whole run of a
# million inputs, far below the nesting that hurt); it keeps what it learns
# in build-fuzz/corpus/TARGET. A finding (a sanitizer report, a broken check, or an input that
# takes more than ten seconds) is written to build-fuzz/findings/TARGET/; once fixed, copy it
# into tests/fuzz/crashes/TARGET/ so that every build replays it as a test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

limit=(-max_total_time=60)
jobs=1
targets=()

while [ "$#" -gt 0 ]; do
    case "$1" in
        --time) limit=(-max_total_time="$2"); shift 2 ;;
        --runs) limit=(-runs="$2"); shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done

# The largest input each target's reader takes, and the dictionary of its format.
max_len_of() {
    case "$1" in
        stream_datagram) echo 65507 ;;                                  # an IPv4 UDP datagram
        http_answer|device_info_answer|stream_info_answer) echo 262144 ;; # the HTTP client's answer limit
        discovery_reply) echo 511 ;;                                    # the probe's buffer, less one byte
        preset_file|legacy_preset) echo 4194304 ;;                      # the preset file limit
        host_state) echo 4194313 ;;                                     # that much XML in a host state block
        clap_state) echo 4198440 ;;                                     # a host state block and the bypass section
        folder_listing) echo 4096 ;;                                    # the longest path the system takes
        settings_file) echo 8388608 ;;                                  # the standalone program's settings limit
        *) echo "no input size known for fuzz target $1" >&2; return 1 ;;
    esac
}

dictionary_of() {
    case "$1" in
        stream_datagram) echo json ;;
        http_answer|device_info_answer|stream_info_answer) echo http ;;
        discovery_reply) echo discovery ;;
        host_state|preset_file) echo device_tree_xml ;;
        clap_state) echo clap_state ;;
        legacy_preset) echo older_preset_xml ;;
        folder_listing) echo folder_listing ;;
        settings_file) echo settings_xml ;;
        *) echo "no dictionary known for fuzz target $1" >&2; return 1 ;;
    esac
}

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

run_target() {
    local target="$1"
    local executable="$build/tests/fuzz/fuzz_$target"
    local work="$build/corpus/$target"
    local findings="$build/findings/$target"
    local max_len dictionary
    max_len="$(max_len_of "$target")"
    dictionary="$root/tests/fuzz/dictionaries/$(dictionary_of "$target").dict"
    mkdir -p "$work" "$findings"
    local seeds=("$root/tests/fuzz/corpus/$target")
    [ -d "$root/tests/fuzz/crashes/$target" ] && seeds+=("$root/tests/fuzz/crashes/$target")

    echo "== $target"
    # The sanitizer's allocator hands freed memory back to the system now and then; on a busy
    # machine one such hand-back took longer than the ten seconds an input is allowed, and the
    # input was reported as a time-out although it ran in a second on its own. Keeping the memory
    # ended those reports.
    if ! (cd "$findings" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1" \
            nice "$root/scripts/in-private-network.sh" \
            "$executable" "${limit[@]}" -max_len="$max_len" -len_control=0 -dict="$dictionary" -timeout=10 \
            -print_final_stats=1 -artifact_prefix="$findings/" "$work" "${seeds[@]}"); then
        echo "== $target: FINDING, see $findings" >&2
        return 1
    fi
}

for target in "${targets[@]}"; do
    [ -x "$build/tests/fuzz/fuzz_$target" ] || { echo "no such fuzz target: $target" >&2; exit 2; }
    max_len_of "$target" > /dev/null && dictionary_of "$target" > /dev/null || exit 2
done

status=0

if [ "$jobs" -le 1 ]; then
    for target in "${targets[@]}"; do
        run_target "$target" || status=1
    done
    exit "$status"
fi

# Each target records its own finding: a status reaped by "wait -n" cannot be asked for again.
mkdir -p "$build/logs"
rm -f "$build"/logs/*.finding
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    echo "== $target (log: $build/logs/$target.log)"
    { run_target "$target" || touch "$build/logs/$target.finding"; } > "$build/logs/$target.log" 2>&1 &
done
wait

for target in "${targets[@]}"; do
    if [ -e "$build/logs/$target.finding" ]; then
        echo "== $target: FINDING, see $build/findings/$target" >&2
        status=1
    fi
done

exit "$status"
