#!/bin/sh
# Runs a Windows program under Wine: run-wine.sh <prefix folder> <program> [arguments...]
# All runs of a build share its prefix, made once (under a lock, as ctest starts runs side by side).
# A crash ends the run with an error instead of starting Wine's debugger; Wine's own chatter is off.
# The program's output comes when it has ended.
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

# Now and then, on a loaded machine, a run ends at once with a failure and not a word from Wine or the
# program (every test program prints before it does anything). Such a run is tried once more; any run
# that printed something counts as it ended.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
    status=0
    wine "$@" >"$out" 2>"$err" || status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
    echo "run-wine: $1 ended with $status before printing anything (try $attempt)" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
