#!/bin/sh
# Rebuilds the six window pictures in resources/ from the SVG sources here, then
# the Windows installer's icon and pictures in resources/installer/ from them.
# Needs rsvg-convert (librsvg2-bin), /usr/bin/python3 with PIL (python3-pil),
# icotool (icoutils) and the fonts Inter and League Spartan (fonts-inter,
# fonts-league-spartan).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/.." && pwd)
python=/usr/bin/python3

# rsvg-convert silently substitutes a missing font, so insist on the real ones.
for font in "Inter:weight=600" "League Spartan:weight=700"; do
    family=${font%%:*}
    if ! fc-match -f '%{family}\n' "$font" | grep -q "^$family\(,\|\$\)"; then
        echo "generate.sh: font '$family' is not installed" >&2
        exit 1
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cd "$here"
rsvg-convert -o "$tmp/bg3.png" background.svg
rsvg-convert -s variant-4.css -o "$tmp/bg4.png" background.svg

# The mask is the panel (image pixels 88..736) scaled to fill 326 x 326.
zoom=$($python -c 'print(326 / 648)')
shift=$($python -c 'print(-88 * 326 / 648)')
rsvg-convert -s glow-mask.css -z "$zoom" --left="$shift" --top="$shift" \
    --page-width 326 --page-height 326 -o "$tmp/mask.png" background.svg

rsvg-convert -o "$tmp/pointer.png" knob-pointer.svg
rsvg-convert -o "$tmp/handle.png" thresh-handle.svg

$python "$here/finish.py" "$tmp" "$out"

mkdir -p "$out/installer"
$python "$here/installer.py" "$out/installer"
