#!/usr/bin/env bash
# check-docs.sh BIN_DIR: runs every command line of the fenced blocks of README.md and docs/*.md that
# starts a program of build/bin/ (after any VARIABLE=value words), with build/bin/ standing for BIN_DIR,
# headless, in a scratch folder holding a copy of docs/ and fresh settings and data folders; a command
# that fails or runs past 10 minutes fails the check, named with its file and line. The lines after it in
# the same block (a grep of what it wrote) run too.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:?usage: check-docs.sh BIN_DIR}" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orb99-docs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r "$root/docs" "$scratch/docs"
mkdir -p "$scratch/build" "$scratch/home"
ln -s "$bin" "$scratch/build/bin"

passed=0
failed=0
for doc in "$root/README.md" "$root"/docs/*.md; do
    name=${doc#"$root"/}
    number=0
    fenced=0
    while IFS= read -r line; do
        number=$((number + 1))
        if [[ $line == '```'* ]]; then
            fenced=$((1 - fenced))
            continue
        fi
        [ "$fenced" -eq 1 ] || continue
        [[ $line =~ ^([A-Z0-9_]+=[^[:space:]]*[[:space:]]+)*build/bin/ || $line == grep* ]] || continue
        # The runtime folder is the scratch's own: the instance lock is then this run's, and a copy of
        # the game running elsewhere on the machine does not refuse it.
        mkdir -p "$scratch/run"
        if (cd "$scratch" && XDG_CONFIG_HOME="$scratch/home" XDG_DATA_HOME="$scratch/home" \
            XDG_RUNTIME_DIR="$scratch/run" ORB99_HOST=headless timeout 600 bash -c "$line") > "$scratch/out" 2>&1; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "FAILED $name:$number: $line"
            tail -20 "$scratch/out"
        fi
    done < "$doc"
done
echo "docs: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
