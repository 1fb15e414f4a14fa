#!/bin/sh
# Renders resources/preview.png: the window at its default settings
# (threshold -68 dB, attack 26 ms, release 200 ms) with the meter dark.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/preview.py" "$here/../preview.png" -68 26 200 0
