#!/usr/bin/env bash
# Sets up the machine, builds TORVALE in Release, installs TORVALE.vst3 into ~/.vst3 (or $VST3_DIR)
# and TORVALE.lv2 into ~/.lv2 (or $LV2_DIR), and gates the built-in demo signal through the installed
# plug-in, printing what the gate did.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/setup.sh

jobs="${JOBS:-$(nproc)}"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs" --target TORVALE_VST3 TORVALE_LV2 torvale-render

bundle="build/release/TORVALE_artefacts/Release/VST3/TORVALE.vst3"
dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/TORVALE.vst3.new"
cp -R "$bundle" "$dest/TORVALE.vst3.new"
rm -rf "$dest/TORVALE.vst3"
mv "$dest/TORVALE.vst3.new" "$dest/TORVALE.vst3"
echo "installed $dest/TORVALE.vst3"

cmake -DBUNDLE=build/release/TORVALE_artefacts/Release/LV2/TORVALE.lv2 -DDESTINATION="${LV2_DIR:-$HOME/.lv2}" \
    -P Builds/CopyBundle.cmake

build/release/bin/torvale-render --plugin "$dest/TORVALE.vst3" --demo \
    --output build/release/torvale-demo.wav --plot build/release/torvale-demo.png --force
