#!/usr/bin/env bash
# Fails on every #include "folder/..." of src/ that goes up a layer, naming the file and line:
#   src/gfx2d/fonts.cpp:12: includes hwdisplay/hw_fonts.h (layer 5) from layer 3
# The layers are those of scripts/layers.txt; a folder of src/ missing from it is an error too.
# Usage: scripts/check-layers.sh [ROOT] (ROOT defaults to the repository holding this script).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
table="$root/scripts/layers.txt"
[ -f "$table" ] || { echo "check-layers: no layer table at $table" >&2; exit 2; }
cd "$root"
awk -v table="$table" '
    BEGIN {
        while ((getline line < table) > 0) {
            sub(/#.*/, "", line)
            if (split(line, f, " ") == 2)
                layer[f[1]] = f[2]
        }
    }
    FNR == 1 {
        # The folder a file stands in: src/FOLDER/...; a file right under src/ is its own entry.
        path = FILENAME
        sub(/^\.\//, "", path)
        n = split(path, part, "/")
        from = part[2]
        if (!(from in layer)) {
            printf "%s: %s has no layer in scripts/layers.txt\n", path, from
            bad++
            nextfile
        }
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub(/^[^"]*"/, "", target)
        sub(/".*$/, "", target)
        if (index(target, "/") == 0)
            next
        to = substr(target, 1, index(target, "/") - 1)
        if (!(to in layer))
            next
        if (layer[to] + 0 > layer[from] + 0) {
            printf "%s:%d: includes %s (layer %d) from layer %d\n", path, FNR, target, layer[to], layer[from]
            bad++
        }
    }
    END {
        fflush()
        if (bad) {
            printf "check-layers: %d include(s) against the layers\n", bad > "/dev/stderr"
            exit 1
        }
    }
' $(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
