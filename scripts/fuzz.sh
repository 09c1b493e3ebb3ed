#!/usr/bin/env bash
# Builds the fuzz targets in the sanitizer tree FUZZ_BUILD (configured with clang and ORB99_FUZZ, as
# `make fuzz` does), writes their seeds with the project's own writers,
# runs every target for FUZZ_SECONDS (default 60), JOBS at a time, and prints one line per target. A finding
# (crash, sanitizer report, leak, timeout, out-of-memory) fails the run, and its input is printed in hex.
# So does a target that reaches a source fuzz/unreached.txt names: such a source keeps only a counter a
# function (see ORB99_FUZZ_FULL_COVERAGE in CMakeLists.txt), and the fuzzer would run blind in it until its
# line is taken out of the list. Each target names at exit the source files of the listed objects'
# functions it ran (fuzz/reach_check.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-sanitize}
jobs=${JOBS:-$(nproc)}

if ! grep -q '^ORB99_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz: $build is not a tree with the fuzz targets; make fuzz configures one" >&2
    exit 2
fi
cmake --build "$build" -j "$jobs" --target fuzz_targets

# Absolute: a target may change its current directory.
run="$(realpath -m "$build")/fuzz-run"
rm -rf "$run"
mkdir -p "$run"
"$build/bin/fuzz_seeds" "$run/seeds"

# (A tree with the whole coverage everywhere, ORB99_FUZZ_FULL_COVERAGE, has no flags: nothing is named.)
sed -n 's#^src:\*/##p' fuzz/unreached.txt > "$run/listed"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
targets=()
for program in "$build"/bin/*_fuzz; do
    name=$(basename "$program")
    targets+=("$name")
    mkdir -p "$run/$name/corpus" "$run/$name/findings"
    if [ -d "$run/seeds/$name" ]; then
        cp "$run/seeds/$name"/* "$run/$name/corpus/"
    fi
    # No more targets at once than there are jobs: a target starved of processor time would report a
    # timeout where there is no hang.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    "$program" "$run/$name/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$run/$name/findings/" -print_final_stats=1 > "$run/$name/log" 2>&1 &
done
wait || true

# reached_listed NAME: the listed sources a target's run ran a function of, as fuzz/reach_check.cpp names
# them at its exit ("REACH_CHECK_RAN /any/checkout/build/../src/folder/file.cpp"; headers and the standard
# library's files, whose inline functions a listed object may have given the program, are not listed);
# "?" for a function whose file it could not name.
reached_listed() {
    sed -n 's/^REACH_CHECK_RAN //p' "$run/$1/log" | sed -E 's#^(.*/)?src/#src/#' | sort -u |
        grep -xF -e '?' -f "$run/listed" || true
}

# The table first, then each failing target's log and findings, then the verdict: the last lines of the
# output name what failed.
failed=()
printf '%-24s %12s %9s\n' target executions findings
for name in "${targets[@]}"; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/$name/log" | tail -1)
    findings=$(find "$run/$name/findings" -type f | wc -l)
    printf '%-24s %12s %9s\n' "$name" "${runs:-?}" "$findings"
    if [ "$findings" -ne 0 ] || [ -z "$runs" ] || [ -n "$(reached_listed "$name")" ]; then
        failed+=("$name")
    fi
done
for name in "${failed[@]}"; do
    for source in $(reached_listed "$name"); do
        if [ "$source" = "?" ]; then
            echo "--- $name ran a function of a source fuzz/unreached.txt lists that it could not name"
            continue
        fi
        echo "--- $name reaches $source, which fuzz/unreached.txt leaves without the fuzzer's coverage:"
        echo "    take its line out of the list (or write the list anew with scripts/fuzz-reach.sh)"
    done
    echo "--- $name: end of its log"
    tail -40 "$run/$name/log"
    for finding in "$run/$name/findings"/*; do
        [ -f "$finding" ] || continue
        echo "--- $name: $(basename "$finding") in hex"
        od -An -tx1 -v "$finding" | head -64 || true # head closes the pipe early
    done
done
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
