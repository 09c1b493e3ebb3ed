#!/usr/bin/env bash
# ci-time.sh [LOG]: CI's worst case, timed. Runs .ci/run in a fresh clone of the current commit (CI_REF:
# another commit or branch of this repository), pinned to two cores (CI_CORES, default 0,1) and with the
# compiler cache pointed at an empty folder, and prints the steps' times, the ten slowest tests, the whole
# run's time and the load before and after. Uncommitted changes are not in the clone. The run's output goes
# to LOG (default: ci-time.log in the scratch folder, which is kept).
set -euo pipefail
source=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$source" rev-parse --verify "${CI_REF:-HEAD}^{commit}")
cores=${CI_CORES:-0,1}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orb99-ci-time.XXXXXX")
log=${1:-$scratch/ci-time.log}

git clone -q --no-local "$source" "$scratch/clone"
git -C "$scratch/clone" checkout -q --detach "$commit"
mkdir -p "$scratch/ccache"

echo "ci-time: commit $(git -C "$source" log -1 --format='%h %s' "$commit"), cores $cores, clone $scratch/clone"
echo "ci-time: load before $(cut -d' ' -f1-3 /proc/loadavg)"
begin=$SECONDS
rc=0
(
    cd "$scratch/clone"
    unset JOBS
    CCACHE_DIR="$scratch/ccache" taskset -c "$cores" .ci/run
) > "$log" 2>&1 || rc=$?
spent=$((SECONDS - begin))
echo "ci-time: the ten slowest tests"
scripts_dir=$(dirname "$0")
"$scripts_dir/slowest-tests.sh" "$log" 10
# The step table .ci/run prints last.
sed -n '/^--- CI step times/,$p' "$log"
echo "ci-time: load after $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ci-time: .ci/run exit $rc in $((spent / 60))m$((spent % 60))s; log $log"
exit "$rc"
