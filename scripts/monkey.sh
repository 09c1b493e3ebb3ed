#!/usr/bin/env bash
# Runs the random-input exerciser over SEEDS seeds on both displays (JOBS at a time) and sums up what
# the runs reached: game minutes, screens visited (the union of all runs), matches, competitions, files,
# findings. Exit 0 only with 0 findings.
#   scripts/monkey.sh BIN_DIR SEEDS MINUTES [JOBS] [OUT_DIR] [DISPLAYS] [FIRST_SEED]
#   DISPLAYS: "sw 3d" (default), "sw" or "3d"; the seeds run from FIRST_SEED (1) on.
set -uo pipefail
bin=$1 seeds=$2 minutes=$3 jobs=${4:-3} out=${5:-monkey-out} displays=${6:-sw 3d} first=${7:-1}
# The sums are of this run's seeds only: an earlier run's logs in the same folder go first.
rm -rf "$out"/seed-*
mkdir -p "$out"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
runs=()
for display in $displays; do
    for seed in $(seq "$first" $((first + seeds - 1))); do runs+=("$seed $display"); done
done
printf '%s\n' "${runs[@]}" | xargs -P "$jobs" -L 1 bash -c '
    seed=$0 display=$1
    flag=; [ "$display" = 3d ] && flag=--3d
    dir='"$out"'/seed-$seed-$display
    '"$bin"'/orb99_monkey "$seed" '"$minutes"' $flag --out "$dir" > "$dir.log" 2>&1
    echo "seed $seed $display: $(tail -n 1 "$dir.log")"'
logs=("$out"/seed-*.log)
awk -v all_screens="$("$bin"/orb99_monkey --screens)" '
    /^game minutes / { minutes += $3 }
    /^screens visited: / { n = split(substr($0, 18), s, "|"); for (i = 1; i <= n; i++) if (s[i] != "") seen[s[i]] = 1 }
    /^matches started / { matches += $3 }
    /^competitions entered / { competitions += $3 }
    /^files saved / { gsub(",", "", $3); saved += $3; loaded += $5 }
    /^finding: / { print FILENAME ": " $0; findings++ }
    END {
        n = split(all_screens, every, "|"); visited = 0; missing = ""
        for (i = 1; i <= n; i++) if (every[i] in seen) visited++; else missing = missing (missing == "" ? "" : ", ") every[i]
        printf "runs %d\n", ARGC - 1
        printf "game minutes %.1f\n", minutes
        printf "screens visited %d of %d\n", visited, n
        printf "screens not visited: %s\n", missing
        printf "matches started %d\ncompetitions entered %d\nfiles saved %d, loaded %d\n", matches, competitions, saved, loaded
        printf "%d findings\n", findings
        exit findings > 0 ? 1 : 0
    }' "${logs[@]}"
