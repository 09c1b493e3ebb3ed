#!/usr/bin/env bash
# slowest-tests.sh LOG [N]: the N (default 10) slowest tests of the ctest output in LOG, slowest first, with
# their seconds and outcome.
set -euo pipefail
log=$1
count=${2:-10}
# ctest's lines: " 12/1707 Test  #345: Suite.Name ........   Passed  12.34 sec"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .*]+([A-Za-z*][^0-9]*[^ ]) +([0-9.]+) sec$/\3 \1 \2/p' "$log" |
    sort -rn | head -n "$count" | awk '{ printf "%9.1f s  %s  %s\n", $1, $2, substr($0, index($0, $3)) }'
