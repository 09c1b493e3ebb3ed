#!/usr/bin/env bash
# run-parallel.sh LOGDIR PROGRAM...: runs the test programs headless, JOBS at a time (default: the cores),
# each into LOGDIR/<name>.log, and prints one line per program; a failing program's log follows, and the
# last line names what failed. SHARDS=N (default 1) runs each program as N processes, each a share of its
# tests (gtest's sharding), into LOGDIR/<name>.<shard>.log: one long program no longer holds the run.
set -euo pipefail
logs=$1
shift
jobs=${JOBS:-$(nproc)}
shards=${SHARDS:-1}
mkdir -p "$logs"
runs=()
for program in "$@"; do
    name=$(basename "$program")
    if [ "$shards" -le 1 ]; then
        runs+=("$program $name")
    else
        for ((shard = 0; shard < shards; shard++)); do
            runs+=("$program $name.$shard $shard")
        done
    fi
done
for run in "${runs[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    read -r program name shard <<<"$run"
    rm -f "$logs/$name.rc"
    (
        rc=0
        if [ -n "${shard:-}" ]; then
            export GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard
        fi
        ORB99_HOST=headless "$program" --gtest_brief=1 > "$logs/$name.log" 2>&1 || rc=$?
        echo "$rc" > "$logs/$name.rc"
    ) &
done
wait
failed=()
for run in "${runs[@]}"; do
    read -r program name shard <<<"$run"
    rc=$(cat "$logs/$name.rc" 2>/dev/null || echo lost)
    printf '%-24s %s\n' "$name" "$([ "$rc" = 0 ] && echo passed || echo "FAILED ($rc)")"
    [ "$rc" = 0 ] || failed+=("$name")
done
for name in "${failed[@]}"; do
    echo "--- $name: its log"
    cat "$logs/$name.log"
done
echo "$((${#runs[@]} - ${#failed[@]})) passed, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
