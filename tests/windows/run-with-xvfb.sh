#!/bin/sh
# Runs a command with an X server of its own. The server picks a free display number itself
# (-displayfd), so runs started side by side by ctest -j never race for the same one.
set -u

dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT

tries=0
while [ ! -s "$dir/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "run-with-xvfb: the X server did not start" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done

DISPLAY=":$(head -n 1 "$dir/display")" "$@"
