#!/usr/bin/env bash
# run-parallel.sh LOGDIR PROGRAM...: runs the test programs headless, JOBS at a time (default: the cores),
# each into LOGDIR/<name>.log, and prints one line per program; a failing program's log follows, and the
# last line names what failed.
set -euo pipefail
logs=$1
shift
jobs=${JOBS:-$(nproc)}
mkdir -p "$logs"
for program in "$@"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    name=$(basename "$program")
    rm -f "$logs/$name.rc"
    (
        rc=0
        ORB99_HOST=headless "$program" --gtest_brief=1 > "$logs/$name.log" 2>&1 || rc=$?
        echo "$rc" > "$logs/$name.rc"
    ) &
done
wait
failed=()
for program in "$@"; do
    name=$(basename "$program")
    rc=$(cat "$logs/$name.rc" 2>/dev/null || echo lost)
    printf '%-24s %s\n' "$name" "$([ "$rc" = 0 ] && echo passed || echo "FAILED ($rc)")"
    [ "$rc" = 0 ] || failed+=("$name")
done
for name in "${failed[@]}"; do
    echo "--- $name: its log"
    cat "$logs/$name.log"
done
echo "$(($# - ${#failed[@]})) passed, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
