#!/bin/sh
# Real-time factor of torvale-render on a 10-minute stereo 48 kHz 24-bit WAV, next to sox copying
# the same file, in the same run. Each is timed three times and the best run is reported.
#
#   bench/render-speed.sh [path/to/torvale-render]
#
# Needs sox (tools/packages/render.txt). torvale-render syncs its output to disk before renaming
# it into place; sox does not, so the tool's figure includes one fsync of a 170 MB file.
set -eu

tool=${1:-build/bin/torvale-render}
[ -x "$tool" ] || { echo "render-speed: no torvale-render at $tool (pass its path)" >&2; exit 2; }
command -v sox > /dev/null || { echo "render-speed: sox is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

seconds=600
# Pink noise under a slow tremolo: the gate opens and closes all the way through.
sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth "$seconds" pinknoise tremolo 0.7 100 vol 0.5
cat "$work/in.wav" > /dev/null # both contenders read it from the page cache

now() { date +%s.%N; }

best() # best wall time of three runs of "$@", in seconds
{
    best_time=""
    for run in 1 2 3; do
        rm -f "$work/out.wav"
        start=$(now)
        "$@" > /dev/null
        end=$(now)
        best_time=$(awk -v s="$start" -v e="$end" -v b="$best_time" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    done
    echo "$best_time"
}

tool_time=$(best "$tool" --quiet --threshold -30 --attack 1 --release 50 "$work/in.wav" -o "$work/out.wav")
sox_time=$(best sox "$work/in.wav" "$work/out.wav")

printf '10-minute stereo 48 kHz 24-bit WAV (%s s of audio)\n' "$seconds"
report() { awk -v name="$1" -v t="$2" -v len="$seconds" 'BEGIN { printf "  %-15s %6.2f s   %6.0fx real time\n", name, t, len / t }'; }
report torvale-render "$tool_time"
report "sox copy" "$sox_time"
