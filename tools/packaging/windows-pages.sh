#!/usr/bin/env bash
# Walks the Windows installer's pages under Wine as a user clicks through them, then the
# uninstaller's, and saves a picture of each, to look at:
#   bash tools/packaging/windows-pages.sh <setup.exe> <out-dir> [scale-percent]
# scale-percent is the display scaling (100 by default; 200 sets Wine's LogPixels to 192).
# Writes <out-dir>/<scale>-<nn>-<page>.png. Runs in a private Wine prefix on its own X server,
# so it needs Xvfb (xvfb-run), xdotool and /usr/bin/python3 with PIL; nothing on the machine changes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -ge 2 ] || { sed -n 4p "$0" >&2; exit 2; }
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
scale="${3:-100}"
[[ "$scale" =~ ^[0-9]+$ ]] && [ "$scale" -ge 100 ] || { echo "windows-pages: scale '$scale' is not a percentage of 100 or more" >&2; exit 2; }

if [ -z "${TORVALE_PAGES_DISPLAY:-}" ]; then
    export TORVALE_PAGES_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 2200x1500x24" bash "$0" "$setup" "$out" "$scale"
fi
eval "$(cmake -P "$root/tools/packaging/identity.cmake")"
for tool in xdotool wine /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "windows-pages: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/torvale-pages.XXXXXX")"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

wineboot -i >/dev/null 2>&1
dpi=$((96 * scale / 100))
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w

# A Wine desktop of its own draws the title bar, where the program's small icon shows.
width=$((820 * scale / 100))
height=$((560 * scale / 100))
shot=0
grab() {
    shot=$((shot + 1))
    local file
    file="$(printf '%s/%s-%02d-%s.png' "$out" "$scale" "$shot" "$1")"
    /usr/bin/python3 -c 'import sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=sys.argv[1]).crop((0, 0, int(sys.argv[2]), int(sys.argv[3]))).save(sys.argv[4])' \
        "$DISPLAY" "$width" "$height" "$file"
    echo "windows-pages: $file"
}
# Waits for a window whose title holds $1, then lets it paint.
wait_window() {
    local i
    for i in $(seq 100); do
        xdotool search --name "$1" >/dev/null 2>&1 && { sleep 1.5; return 0; }
        sleep 0.2
    done
    echo "windows-pages: no window '$1' appeared" >&2
    return 1
}
press() {
    xdotool key --clearmodifiers "$1"
    sleep 1.5
}

wine explorer "/desktop=pages,${width}x${height}" "$setup" >/dev/null 2>&1 &
wait_window "Setup"
grab welcome
press Return
grab licence
press Return
grab components
# The install page moves on by itself once done: film it from the click on, and of the frames that
# are neither the components page any more nor the finish page yet keep the most fully painted.
xdotool key --clearmodifiers Return
shot=$((shot + 1))
/usr/bin/python3 -c 'import sys, time
from PIL import ImageChops, ImageGrab
box = (0, 0, int(sys.argv[2]), int(sys.argv[3]))
frames, end = [], time.monotonic() + 6
while time.monotonic() < end:
    frames.append(ImageGrab.grab(bbox=box, xdisplay=sys.argv[1]))
def differs(a, b):
    changed = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 24 else 0).histogram()[255]
    return changed > a.width * a.height // 200
between = [f for f in frames if differs(f, frames[0]) and differs(f, frames[-1])]
if not between:
    sys.exit("windows-pages: the install page came and went between two frames")
max(between, key=lambda f: f.entropy()).save(sys.argv[4])' "$DISPLAY" "$width" "$height" "$(printf '%s/%s-%02d-install.png' "$out" "$scale" "$shot")"
echo "windows-pages: $(printf '%s/%s-%02d-install.png' "$out" "$scale" "$shot")"
grab finish
press Return
wineserver -w

instdir="$(wine cmd /c echo '%ProgramFiles%' 2>/dev/null | tr -d '\r')"
wine explorer "/desktop=pages,${width}x${height}" control appwiz.cpl >/dev/null 2>&1 &
wait_window "Add/Remove Programs"
grab installed-programs
wineserver -k
sleep 1

wine explorer "/desktop=pages,${width}x${height}" "$instdir\\$TORVALE_COMPANY_NAME\\$TORVALE_PRODUCT_NAME\\Uninstall.exe" >/dev/null 2>&1 &
wait_window "Uninstall"
grab uninstall-confirm
press Return
sleep 3
grab uninstall-done
press Return
wineserver -w
