#!/usr/bin/env bash
# copy-data.sh FROM TO: copies the data tree the asset builder wrote into the folder FROM (a build's bin/)
# into TO: every folder of FROM but the tests' screenshots. Files are written beside their place and
# renamed, folder by folder, so that an interrupted copy leaves no half-written folder.
set -euo pipefail
from=${1:?usage: copy-data.sh FROM TO}
to=${2:?usage: copy-data.sh FROM TO}
copied=0
for folder in "$from"/*/; do
    name=$(basename "$folder")
    [ "$name" != screenshots ] || continue
    rm -rf "$to/$name.part"
    cp -r "$folder" "$to/$name.part"
    rm -rf "${to:?}/$name"
    mv "$to/$name.part" "$to/$name"
    copied=$((copied + 1))
done
if [ "$copied" -eq 0 ]; then
    echo "copy-data: no data tree in $from" >&2
    exit 1
fi
echo "copy-data: $copied folders copied from $from"
