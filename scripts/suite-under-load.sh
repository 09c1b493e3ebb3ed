#!/usr/bin/env bash
# suite-under-load.sh BUILD_DIR [LOOPS] [RUNS] [JOBS]: runs the whole test suite of BUILD_DIR RUNS times
# in a row (default 2) while LOOPS busy loops (default 8) keep the processors busy, the way a loaded
# machine runs CI. Each run's failures are listed; exit 0 only when every run passed.
set -uo pipefail
build=$1 loops=${2:-8} runs=${3:-2} jobs=${4:-$(nproc)}
busy=()
for _ in $(seq "$loops"); do
    (while :; do :; done) &
    busy+=("$!")
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT
rc=0
for run in $(seq "$runs"); do
    begin=$SECONDS
    echo "suite-under-load: run $run of $runs, $loops busy loops, load $(cut -d' ' -f1-3 /proc/loadavg)"
    ctest --test-dir "$build" -j "$jobs" --timeout 600 --output-on-failure > "$build/under-load-$run.log" 2>&1
    result=$?
    grep -E '^[0-9]+% tests passed|Total Test time' "$build/under-load-$run.log"
    sed -n '/The following tests FAILED/,$p' "$build/under-load-$run.log"
    echo "suite-under-load: run $run exit $result in $(((SECONDS - begin) / 60))m$(((SECONDS - begin) % 60))s," \
        "load $(cut -d' ' -f1-3 /proc/loadavg)"
    [ "$result" -eq 0 ] || rc=1
done
exit "$rc"
