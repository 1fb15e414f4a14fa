#!/bin/bash
# The plug-in in Qtractor, as a user meets it: a session the test writes (one audio track with the
# plug-in, at its defaults) is opened on a JACK dummy server of the test's own; a tone and noise go
# through the track and their levels are measured through JACK; a drag on the threshold fader in
# the plug-in's own window must change the gating and mark the session modified; the session is
# saved, Qtractor started again from it, and the gating must be as saved; the bundle's "Default"
# preset, picked in Qtractor's preset menu, must bring the default threshold back. The machine needs no ALSA
# sequencer (the stand-in takes its place) and no home of the user's.
#
# Usage: qtractor-test.sh --format LV2|CLAP --plugin <LV2 URI | .clap file> --search-path <folder>
#          --seq-stand-in <AlsaSeqStandIn.so> --levels <jack-levels> --work <folder>
# DISPLAY must name an X server (the test suite's Xvfb).
set -euo pipefail

while [ $# -gt 0 ]; do
    case "$1" in
        --format) format=$2 ;;
        --plugin) plugin=$2 ;;
        --search-path) search_path=$2 ;;
        --seq-stand-in) stand_in=$2 ;;
        --levels) levels=$2 ;;
        --work) work=$2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/qtractor.log" ] && sed 's/^/qtractor: /' "$work/qtractor.log" | tail -20 >&2
    exit 1
}

for tool in jackd jack_wait qtractor xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/packages/lv2.txt)"
done
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under xvfb-run"

rm -rf "$work"
mkdir -p "$work/home/run" "$work/session"
chmod 700 "$work/home/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run" LANG=C LC_ALL=C
# A server name of the test's own: nothing else on the machine talks to it.
export JACK_DEFAULT_SERVER="torvale-qtractor-$$" JACK_NO_AUDIO_RESERVATION=1

case "$format" in
    LV2)
        export LV2_PATH="$search_path"
        entry="<plugin type=\"LV2\"><filename>$plugin</filename><index>0</index><label>TORVALE</label>" ;;
    CLAP)
        export CLAP_PATH="$search_path"
        entry="<plugin type=\"CLAP\"><filename>$plugin</filename><index>0</index><label>TORVALE</label>" ;;
    *) fail "unknown format $format" ;;
esac

jackd_pid="" qtractor_pid=""
cleanup() {
    [ -n "$qtractor_pid" ] && kill -9 "$qtractor_pid" 2>/dev/null || true
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null || true
}
trap cleanup EXIT

session="$work/session/torvale.qtr"
cat >"$session" <<EOF
<!DOCTYPE qtractorSession>
<session version="qtractor 0.9.31" name="torvale">
 <properties>
  <directory>$work/session</directory>
  <sample-rate>48000</sample-rate>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex"><monitor>false</monitor><channels>2</channels><auto-connect>false</auto-connect></audio-bus>
  </audio-engine>
  <midi-engine/>
 </devices>
 <tracks>
  <track name="Gate" type="audio">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><mute>false</mute><solo>false</solo><record>false</record><monitor>true</monitor><gain>1</gain><panning>0</panning></state>
   <plugins>$entry<activated>true</activated></plugin></plugins>
  </track>
 </tracks>
</session>
EOF

jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK dummy server did not start: $(cat "$work/jackd.log")"

main_window=""
title() { xdotool getwindowname "$main_window" 2>/dev/null || true; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

start_qtractor() {
    LD_PRELOAD="$stand_in" qtractor "$session" >"$work/qtractor.log" 2>&1 &
    qtractor_pid=$!
    find_main() { main_window=$(xdotool search --all --pid "$qtractor_pid" --name 'torvale\.qtr' 2>/dev/null | head -1); [ -n "$main_window" ]; }
    wait_for 200 find_main || fail "Qtractor showed no window for the session"
    has_ports() { jack_lsp 2>/dev/null | grep -q '^Qtractor:Master/out_1$'; }
    wait_for 100 has_ports || fail "Qtractor did not open its JACK ports"
    # The session's plug-ins are instantiated and restored as it loads; let a few blocks run.
    sleep 0.5
}

stop_qtractor() {
    kill "$qtractor_pid"
    gone() { ! kill -0 "$qtractor_pid" 2>/dev/null; }
    wait_for 100 gone || fail "Qtractor did not quit on SIGTERM (a question left open?)"
    wait "$qtractor_pid" 2>/dev/null || true
    qtractor_pid=""
}

# "tone <dB> noise <dB>": the gain of a -6 dBFS tone and of -60 dBFS noise through the track.
measure() {
    local out
    out=$("$levels" 1 Qtractor:Master/in_1 Qtractor:Master/out_1) || fail "no levels through JACK: $out"
    echo "$out"
}

expect_levels() { # <what> <levels> <noise: passes|gated>
    local tone noise
    read -r _ tone _ noise <<<"$2"
    echo "$1: tone $tone dB, noise $noise dB"
    awk -v t="$tone" 'BEGIN { exit !(t > -0.5 && t < 0.5) }' || fail "$1: the tone changed by $tone dB"
    if [ "$3" = passes ]; then
        awk -v n="$noise" 'BEGIN { exit !(n > -3) }' || fail "$1: the noise dropped $noise dB"
    else
        awk -v n="$noise" 'BEGIN { exit !(n < -30) }' || fail "$1: the noise dropped only $noise dB"
    fi
}

expect_title() { # <what> <modified|saved>
    modified() { title | grep -q '\[modified\]'; }
    if [ "$2" = modified ]; then
        wait_for 50 modified || fail "$1: the session is not marked modified ($(title))"
    else
        ! modified || fail "$1: the session is marked modified ($(title))"
    fi
    echo "$1: $(title)"
}

start_qtractor
expect_title "after loading" saved
expect_levels "after loading, at the defaults (threshold -68 dB)" "$(measure)" passes

# The plug-in's window: a double click on it in the track's plug-in list. The list sits at a fixed
# place in the main window, which the X server shows at a fixed size without a window manager.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
xdotool mousemove $((X + 183)) $((Y + 179)) click --repeat 2 --delay 80 1
find_editor() { editor=$(xdotool search --all --pid "$qtractor_pid" --name '^TORVALE - Gate' 2>/dev/null | tail -1); [ -n "$editor" ]; }
wait_for 50 find_editor || fail "the plug-in's window did not open"
sleep 1
# A press on the threshold fader's track takes the fader there (about -28 dB), a short drag beyond.
eval "$(xdotool getwindowgeometry --shell "$editor")"
xdotool mousemove $((X + 118)) $((Y + 195)) mousedown 1
for dy in 193 191 189; do
    sleep 0.05
    xdotool mousemove $((X + 118)) $((Y + dy))
done
xdotool mouseup 1
expect_title "after a drag in the plug-in's window" modified
expect_levels "after the drag" "$(measure)" gated

kill -USR1 "$qtractor_pid" # Qtractor saves the session on SIGUSR1
saved() { ! title | grep -q '\[modified\]'; }
wait_for 50 saved || fail "Qtractor did not save the session ($(title))"
grep -q '<configs>' "$session" || fail "the saved session holds no plug-in state"
stop_qtractor

start_qtractor
expect_title "after reloading" saved
expect_levels "after reloading the saved session" "$(measure)" gated

# The bundle's "Default" preset from the preset menu of Qtractor's form for the plug-in (its
# Properties), opened from the plug-in list's context menu: the threshold goes back to -68 dB.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
xdotool mousemove $((X + 183)) $((Y + 179)) click 3
sleep 0.7
xdotool mousemove $((X + 245)) $((Y + 441)) click 1
find_form() {
    form=""
    for w in $(xdotool search --all --pid "$qtractor_pid" --name '^TORVALE - Gate' 2>/dev/null); do
        xdotool getwindowgeometry "$w" | grep -q 'Geometry: 400x400' || form=$w
    done
    [ -n "$form" ]
}
wait_for 50 find_form || fail "Qtractor's form for the plug-in did not open"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$form")"
xdotool mousemove $((X + 180)) $((Y + 14)) click 1
sleep 0.7
xdotool mousemove $((X + 56)) $((Y + 31)) click 1
sleep 0.5
expect_levels "after the Default preset" "$(measure)" passes
kill -9 "$qtractor_pid" # the preset change is a change of the session's: Qtractor would ask to save it
qtractor_pid=""
echo "PASS"
