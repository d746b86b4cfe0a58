#!/usr/bin/env bash
# Builds the unit tests of the threaded code (device link, processor, presets), and the CLAP
# module with its instances on hosts that offer different things in one program, with
# ThreadSanitizer (build-tsan/) and runs them inside a private network namespace. Kept out of
# scripts/check.sh to hold CI's time down; run it after changes to threads, locks or callbacks.
# Every report fails the run, but those tests/tsan-suppressions.txt lists, each with the reason
# it is no fault.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALITH_TSAN=ON > /dev/null
programs=(tests/orvalith_tests tests/hosting/orvalith_mixed_clap_hosts_tests)
cmake --build "$build" --target "${programs[@]##*/}" --parallel "$(nproc)"

# Only the tests that these programs hold; the other hosted tests and the simulator's run plain
# and sanitized in scripts/check.sh.
suites="$(for program in "${programs[@]}"; do
              "$root/scripts/in-private-network.sh" "$build/$program" --gtest_list_tests
          done | grep -v '^ ' | grep -v '^Note:' | sed 's/\.$//' | paste -sd '|')"

export TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$root/tests/tsan-suppressions.txt ${TSAN_OPTIONS:-}"

"$root/scripts/in-private-network.sh" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -R "^($suites)\\."
