#!/usr/bin/env bash
# Sets up the machine, builds TORVALE in Release, installs TORVALE.vst3 into ~/.vst3 (or $VST3_DIR),
# its factory presets into ~/.vst3/presets/<maker>/<product> (or under $VST3_PRESETS_DIR) and
# TORVALE.lv2, which holds its own, into ~/.lv2 (or $LV2_DIR), TORVALE.clap, when the wrapper's tree is
# given (TORVALE_CLAP_EXTENSIONS_DIR), into ~/.clap (or $CLAP_DIR), and gates the built-in demo signal
# through the installed plug-in, printing what the gate did.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/setup.sh

jobs="${JOBS:-$(nproc)}"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs" --target TORVALE_VST3 TORVALE_LV2 torvale-render TORVALE_Presets

bundle="build/release/TORVALE_artefacts/Release/VST3/TORVALE.vst3"
dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/TORVALE.vst3.new"
cp -R "$bundle" "$dest/TORVALE.vst3.new"
rm -rf "$dest/TORVALE.vst3"
mv "$dest/TORVALE.vst3.new" "$dest/TORVALE.vst3"
echo "installed $dest/TORVALE.vst3"

# The user's VST3 preset folder; the product's folder in it holds the factory presets only.
eval "$(cmake -P tools/packaging/identity.cmake)"
presets="${VST3_PRESETS_DIR:-$HOME/.vst3/presets}/$TORVALE_COMPANY_NAME"
mkdir -p "$presets"
rm -rf "$presets/$TORVALE_PRODUCT_NAME.new"
cp -R build/release/presets/VST3 "$presets/$TORVALE_PRODUCT_NAME.new"
rm -rf "${presets:?}/$TORVALE_PRODUCT_NAME"
mv "$presets/$TORVALE_PRODUCT_NAME.new" "$presets/$TORVALE_PRODUCT_NAME"
echo "installed the factory presets into $presets/$TORVALE_PRODUCT_NAME"

cmake -DBUNDLE=build/release/TORVALE_artefacts/Release/LV2/TORVALE.lv2 -DDESTINATION="${LV2_DIR:-$HOME/.lv2}" \
    -P Builds/CopyBundle.cmake

# The module is built only where the wrapper's tree was given (Builds/CLAP.cmake).
if cmake --build build/release --target help | grep -c '^\.\.\. TORVALE_CLAP$' >/dev/null; then
    cmake --build build/release -j "$jobs" --target TORVALE_CLAP
    clap_dest="${CLAP_DIR:-$HOME/.clap}"
    mkdir -p "$clap_dest"
    cp build/release/TORVALE_artefacts/Release/CLAP/TORVALE.clap "$clap_dest/TORVALE.clap.new"
    mv "$clap_dest/TORVALE.clap.new" "$clap_dest/TORVALE.clap"
    echo "installed $clap_dest/TORVALE.clap"
fi

build/release/bin/torvale-render --plugin "$dest/TORVALE.vst3" --demo \
    --output build/release/torvale-demo.wav --plot build/release/torvale-demo.png --force
