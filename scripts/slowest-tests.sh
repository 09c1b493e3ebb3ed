#!/usr/bin/env bash
# slowest-tests.sh LOG [N]: the N (default 10) slowest tests of the ctest output in LOG, slowest first, with
# their seconds and outcome.
set -euo pipefail
log=$1
count=${2:-10}
# awk reads to the end, where head would stop early and fail the pipe (and, under set -e, its caller).
# ctest's lines: " 12/328 Test  #245: frontend/Suite ........   Passed  12.34 sec"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .*]+([A-Za-z*][^0-9]*[^ ]) +([0-9.]+) sec$/\3 \1 \2/p' "$log" |
    sort -rn | awk -v count="$count" 'NR <= count { printf "%9.1f s  %s  %s\n", $1, $2, substr($0, index($0, $3)) }'
