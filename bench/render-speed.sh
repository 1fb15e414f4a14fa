#!/usr/bin/env bash
# Wall time of torvale-render on a 10-minute stereo 48 kHz 24-bit WAV, next to its peers on the
# same file in the same run: sox copying it, and the gates of sox (compand) and, when it is
# installed, ffmpeg (agate). Every contender runs once per round, in turn, so that the machine's
# load falls on all of them alike; each one's best round is reported.
#
#   [RENDER_SPEED_ROUNDS=7] bench/render-speed.sh [path/to/torvale-render ...]
#
# Several tool paths are timed side by side (say, before and after a change). All gates are set
# alike as far as their controls allow: threshold -40 dB, attack 1 ms, release 50 ms, closing
# fully. torvale-render syncs its output to disk before renaming it into place and no peer does,
# so the tool is also timed with syncing turned off (through eatmydata, when installed) and sox's
# copy also followed by a sync of its output: those two lines show what the final flush costs.
#
# Needs sox (tools/packages/render.txt); ffmpeg and eatmydata are optional.
set -euo pipefail

tools=("$@")
[ ${#tools[@]} -gt 0 ] || tools=(build/release/bin/torvale-render)
for tool in "${tools[@]}"; do
    [ -x "$tool" ] || { echo "render-speed: no torvale-render at $tool (pass its path)" >&2; exit 2; }
done
command -v sox > /dev/null || { echo "render-speed: sox is not installed" >&2; exit 2; }

rounds=${RENDER_SPEED_ROUNDS:-7}
seconds=600
threshold_db=-40
attack_ms=1
release_ms=50

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Pink noise under a slow tremolo: the gates open and close all the way through.
sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth "$seconds" pinknoise tremolo 0.7 100 vol 0.5
cat "$work/in.wav" > /dev/null # every contender reads it from the page cache

names=()
commands=()
add() # add NAME COMMAND...: the command writes $work/out.wav
{
    names+=("$1")
    shift
    commands+=("$(printf '%q ' "$@")")
}

legend=""
for t in "${!tools[@]}"; do
    tool=${tools[$t]}
    label=torvale-render
    if [ ${#tools[@]} -gt 1 ]; then
        label="torvale-render #$((t + 1))"
        legend+=$(printf '  #%s: %s' "$((t + 1))" "$tool")$'\n'
    fi
    args=(--quiet --threshold "$threshold_db" --attack "$attack_ms" --release "$release_ms"
        "$work/in.wav" -o "$work/out.wav")
    add "$label" "$tool" "${args[@]}"
    if command -v eatmydata > /dev/null; then
        add "$label, no sync" eatmydata "$tool" "${args[@]}"
    fi
done
copy_index=${#names[@]}
add "sox copy" sox "$work/in.wav" "$work/out.wav"
add "sox copy + sync" sh -c 'sox "$1" "$2" && sync "$2"' sh "$work/in.wav" "$work/out.wav"
if command -v ffmpeg > /dev/null; then
    # Threshold 0.01 is -40 dB; range 0 and the steepest ratio close the gate fully.
    add "ffmpeg agate" ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/in.wav" \
        -af "agate=threshold=0.01:ratio=9000:range=0:attack=$attack_ms:release=$release_ms" \
        -c:a pcm_s24le "$work/out.wav"
fi
# A gate as a compander: below -40 dB the level drops to nothing; attack and decay in seconds.
add "sox compand gate" sox "$work/in.wav" "$work/out.wav" \
    compand "0.001,0.05" "-inf,-40.1,-inf,-40,-40" 0 -90 0

now() { date +%s.%N; }

# A run that fails (a program killed from outside, say) is left out of its contender's best and
# counted, so that one bad moment does not lose the whole table.
best=()
failed=()
for ((round = 1; round <= rounds; ++round)); do
    for i in "${!commands[@]}"; do
        rm -f "$work/out.wav"
        start=$(now)
        if ! eval "${commands[$i]}" > /dev/null; then
            failed[$i]=$((${failed[$i]:-0} + 1))
            continue
        fi
        end=$(now)
        best[$i]=$(awk -v s="$start" -v e="$end" -v b="${best[$i]:-}" \
            'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    done
done

printf '10-minute stereo 48 kHz 24-bit WAV (%s s of audio); threshold %s dB, attack %s ms, release %s ms; best of %s rounds\n' \
    "$seconds" "$threshold_db" "$attack_ms" "$release_ms" "$rounds"
printf '%s' "$legend"
for i in "${!names[@]}"; do
    note=""
    [ -z "${failed[$i]:-}" ] || note="  (${failed[$i]} of $rounds runs failed)"
    if [ -z "${best[$i]:-}" ] || [ -z "${best[$copy_index]:-}" ]; then
        printf '  %-28s no successful run%s\n' "${names[$i]}" "$note"
        continue
    fi
    awk -v name="${names[$i]}" -v t="${best[$i]}" -v len="$seconds" -v copy="${best[$copy_index]}" -v note="$note" \
        'BEGIN { printf "  %-28s %6.2f s  %6.0fx real time  %5.2fx sox copy%s\n", name, t, len / t, t / copy, note }'
done
