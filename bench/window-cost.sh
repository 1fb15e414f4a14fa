#!/bin/sh
# The open window's own cost, at display scales 1 and 2, for each build folder given (default
# build/release): the built TORVALE.vst3 hosted by torvale-window-cost on an Xvfb display of its own.
#
#   bench/window-cost.sh [build-folder ...]
#
# Per build and scale: the cost (median and range), the X server's share, and per frame the CPU, the
# pixels and rectangles drawn, the frame rate and the wake-ups per second.
# WINDOW_COST_REFRESH=60 gives the display a 60 Hz mode first (Xvfb reports no rate: the host's windows
# then refresh at JUCE's 100 Hz, the plug-in's at the 30 Hz its build sets). ROUNDS and ROUND_SECONDS override the default 5 rounds of 4 s. On a shared machine WINDOW_COST_CPUS
# (a taskset CPU list, e.g. 12-14) keeps the host, its X server and its threads on those CPUs.
set -eu

[ $# -gt 0 ] || set -- build/release
command -v xvfb-run > /dev/null || { echo "window-cost: xvfb-run is not installed" >&2; exit 2; }
pin=""
[ -z "${WINDOW_COST_CPUS:-}" ] || pin="taskset -c $WINDOW_COST_CPUS"

for build in "$@"; do
    tool=$(find "$build/bench" -name torvale-window-cost -type f -perm -u+x 2> /dev/null | head -n 1)
    [ -n "$tool" ] || { echo "window-cost: no torvale-window-cost in $build (build the torvale_window_cost target)" >&2; exit 2; }
    for scale in 1 2; do
        $pin xvfb-run -a -s "-screen 0 1280x1024x24" \
            "$tool" --scale "$scale" --rounds "${ROUNDS:-5}" --seconds "${ROUND_SECONDS:-4}" \
            ${WINDOW_COST_REFRESH:+--refresh "$WINDOW_COST_REFRESH"}
    done
done
