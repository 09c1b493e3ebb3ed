#!/usr/bin/env bash
# The builds' compiler launcher: every compile goes through ccache, set up so that a checkout in another
# folder (CI builds a fresh clone) is served the objects another checkout built.
# - Paths are hashed relative to the checkout, and the working directory not at all.
# - A precompiled header is compiled without ccache, and beside it goes a digest with no folder in it:
#   its flags and the headers it holds (its depfile's list), names and bytes. ccache hashes that digest
#   for the objects built against the header instead of the header's bytes, which name the folder it was
#   made in. (Served from the cache, a header made in another folder would name that folder's files.)
# - Arguments in the build folder that ccache does not know as paths (the header given to the compiler
#   behind -Xclang) are made relative to it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_PCH_EXTSUM=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

output= depfile= previous=
arguments=()
for argument in "$@"; do
    case $previous in
    -o) output=$argument ;;
    -MF) depfile=$argument ;;
    esac
    previous=$argument
    case $argument in
    "$PWD"/*) argument=${argument#"$PWD"/} ;;
    esac
    arguments+=("$argument")
done

case $output in
*.pch | *.gch)
    "$@"
    [ -n "$depfile" ] || { echo "$0: no depfile for the precompiled header $output" >&2; exit 1; }
    {
        printf '%s\n' "${@//$root/}"
        sed -e 's/\\$//' -e '1s/^[^:]*://' "$depfile" | tr ' ' '\n' | sed '/^$/d' |
            while read -r header; do
                printf '%s\n' "${header//$root/}"
                cat "$header"
            done
    } | sha256sum | cut -d' ' -f1 >"$output.sum"
    ;;
*) exec ccache "${arguments[@]}" ;;
esac
