#!/usr/bin/env bash
# fuzz-reach.sh [SECONDS]: writes fuzz/unreached.txt, the sources that no fuzz target reaches. Every target
# runs on its seeds and for SECONDS (default 30) beyond them with its coverage printed; a file of src/ none
# of whose functions ran in any target is listed. The sanitizer tree gives the listed files only a counter
# a function, not the fuzzer's branch counters and comparison hooks (they cost the tests' runs of the game
# up to half their time, and steer nothing there); `make fuzz` fails a run in which a target reaches a
# listed file. Run it when a target stops reaching a file (the list grows, and the tests run sooner), or
# instead of taking by hand a line out of the list that `make fuzz` names. The list is measured in a
# scratch tree built with full coverage (ORB99_FUZZ_FULL_COVERAGE).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=${JOBS:-$(nproc)}
tree=build-fuzz-reach
cmake -S . -B "$tree" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORB99_FUZZ=ON -DORB99_LLD=ON \
    -DORB99_QUICK_TESTS=ON -DORB99_BENCH=OFF -DORB99_FUZZ_FULL_COVERAGE=ON > /dev/null
cmake --build "$tree" -j "$jobs" --target fuzz_targets
run=$(realpath "$tree")/reach
rm -rf "$run"
mkdir -p "$run/logs"
"$tree/bin/fuzz_seeds" "$run/seeds" > /dev/null
export ASAN_OPTIONS=detect_leaks=0
for program in "$(realpath "$tree")"/bin/*_fuzz; do
    name=$(basename "$program")
    mkdir -p "$run/$name"
    if [ -d "$run/seeds/$name" ]; then
        cp "$run/seeds/$name"/* "$run/$name/"
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    (cd "$run" && "$program" "$run/$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_coverage=1 > "$run/logs/$name.log" 2>&1 || true) &
done
wait
# COVERED_FUNC: hits: 3 edges: 2/4 name /any/checkout/src/folder/file.cpp:12
grep -h '^COVERED_FUNC' "$run"/logs/*.log | grep -o ' /[^ ]*/src/[^ ]*\.cpp:' |
    sed -E 's#^ .*/src/#src/#; s#:$##' | sort -u > "$run/reached"
{
    echo "# Written by scripts/fuzz-reach.sh: the sources no fuzz target reached, built in the sanitizer tree with"
    echo "# a counter a function, not the fuzzer's whole coverage (still under ASan and UBSan); make fuzz fails"
    echo "# when a target reaches one. A loader's file must not be here."
    find src -name '*.cpp' | sort | while read -r source; do
        grep -qxF "$source" "$run/reached" || echo "src:*/$source"
    done
} > fuzz/unreached.txt
echo "fuzz-reach: $(wc -l < "$run/reached") files reached; $(grep -c '^src:' fuzz/unreached.txt) listed in fuzz/unreached.txt"
