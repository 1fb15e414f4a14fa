#!/bin/sh
# Runs a Windows program under Wine: run-wine.sh <prefix folder> <program> [arguments...]
# All runs of a build share its prefix, made once (under a lock, as ctest starts runs side by side).
# A crash ends the run with an error instead of starting Wine's debugger; Wine's own chatter is off.
set -eu

prefix=$1
shift
command -v wine >/dev/null || { echo "run-wine: wine is not installed" >&2; exit 1; }

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d" WINEARCH=win64
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
) 9>"$prefix.lock"

exec wine "$@"
