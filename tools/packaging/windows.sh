#!/usr/bin/env bash
# Makes the Windows installer and zip from a Windows build (tools/build-windows.sh):
#   bash tools/packaging/windows.sh <windows-build-dir> <out-dir> <version> <vst3-presets-dir>
# writes <out-dir>/<product>-<version>-windows-x64-setup.exe and <product>-<version>-windows-x64.zip,
# each with the VST3 bundle and, when they were built, the AAX bundle and the CLAP module; the
# installer also puts the factory presets (the .vstpreset files in <vst3-presets-dir>, which a Linux
# build writes into build/release/presets/VST3: the cross build cannot run its own tools) where VST3
# hosts look. Product, maker and web site come from Builds/Identity.cmake; the licence is the
# repository's LICENSE. Nothing half-made is left in <out-dir>: both files are made aside and renamed
# into place once complete.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tools/packaging/windows"

stop() {
    echo "packaging/windows: $*" >&2
    exit 1
}

[ $# -eq 4 ] || { echo "usage: bash tools/packaging/windows.sh <windows-build-dir> <out-dir> <version> <vst3-presets-dir>" >&2; exit 2; }
build="$1"
out="$2"
version="$3"
presets="$4"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || stop "version '$version' is not three numbers such as 1.4.0"

if ! command -v makensis >/dev/null || ! command -v zip >/dev/null; then
    bash "$root/tools/setup.sh" windows >&2 || stop "makensis (nsis) and zip are needed (tools/packages/windows/packaging.txt)"
fi
command -v makensis >/dev/null || stop "makensis is missing although nsis is installed"
command -v zip >/dev/null || stop "zip is missing although its package is installed"

eval "$(cmake -P "$root/tools/packaging/identity.cmake")"
product="${TORVALE_PRODUCT_NAME:-}"
company="${TORVALE_COMPANY_NAME:-}"
website="${TORVALE_COMPANY_WEBSITE:-}"
[ -n "$product" ] && [ -n "$company" ] && [ -n "$website" ] ||
    stop "could not read the product, maker and web site from Builds/Identity.cmake"

licence="$root/LICENSE"
[ -f "$licence" ] || stop "no LICENSE at the top of the repository: the installer shows it and the zip carries it"
notices="$root/THIRD-PARTY.md"
[ -f "$notices" ] || stop "no THIRD-PARTY.md at the top of the repository: the licences of the bundled code ask for it"
artwork="$root/resources/installer"
for picture in torvale.ico wizard.bmp wizard-2x.bmp header.bmp; do
    [ -f "$artwork/$picture" ] || stop "no $picture in resources/installer: make it with resources/artwork/generate.sh"
done

artefacts="$build/TORVALE_artefacts/Release"
vst3="$artefacts/VST3/$product.vst3"
aax="$artefacts/AAX/$product.aaxplugin"
[ -f "$vst3/Contents/x86_64-win/$product.vst3" ] ||
    stop "no Windows VST3 module in $vst3: build it first (bash tools/build-windows.sh)"
compgen -G "$presets/*.vstpreset" >/dev/null ||
    stop "no factory presets (*.vstpreset) in $presets: build them (cmake --build build/release --target TORVALE_Presets)"
bundles=("$vst3")
if [ -f "$aax/Contents/x64/$product.aaxplugin" ]; then
    bundles+=("$aax")
fi
clap="$artefacts/CLAP/$product.clap"
if [ -f "$clap" ]; then
    bundles+=("$clap")
fi

out="$(mkdir -p "$out" && cd "$out" && pwd)"
base="$product-$version-windows-x64"
work="$(mktemp -d "$out/.$base.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The payload exactly as it will be installed: one copy for both packages, with the time stamps of
# the build so that the same build makes the same zip.
mkdir -p "$work/payload"
for bundle in "${bundles[@]}"; do
    cp -a "$bundle" "$work/payload/"
done
# The presets' folder is named for the product, as hosts expect under the maker's folder.
mkdir -p "$work/presets/$product"
cp -a "$presets"/*.vstpreset "$work/presets/$product/"
if find "$work/payload" "$work/presets" -name '*[\"$`]*' | grep -q .; then
    stop "a bundle holds a file name that the installer script cannot quote: $(find "$work/payload" "$work/presets" -name '*[\"$`]*' | head -1)"
fi

# NSIS macros that install a bundle folder by folder and remove it file by file, deepest first.
# nsis_macros <macro suffix> <bundle folder in the payload>
nsis_macros() {
    local suffix="$1" bundle="$2" name rel
    name="$(basename "$bundle")"
    echo "!macro Install${suffix}Files target"
    while IFS= read -r -d '' dir; do
        rel="${dir#"$bundle"}"
        echo "    SetOutPath \"\${target}\\$name${rel//\//\\}\""
        while IFS= read -r -d '' file; do
            echo "    File \"$file\""
        done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
    done < <(find "$bundle" -type d -print0 | sort -z)
    echo "!macroend"
    echo "!macro Remove${suffix}Files target"
    while IFS= read -r -d '' file; do
        rel="${file#"$bundle"}"
        echo "    Delete \"\${target}\\$name${rel//\//\\}\""
    done < <(find "$bundle" -type f -print0 | sort -z)
    while IFS= read -r -d '' dir; do
        rel="${dir#"$bundle"}"
        echo "    RMDir \"\${target}\\$name${rel//\//\\}\""
    done < <(find "$bundle" -type d -print0 | sort -rz)
    echo "!macroend"
}

defines=()
{
    nsis_macros Vst3 "$work/payload/$product.vst3"
    if [ -d "$work/payload/$product.aaxplugin" ]; then
        nsis_macros Aax "$work/payload/$product.aaxplugin"
    fi
    nsis_macros Presets "$work/presets/$product"
    # A CLAP module is one file, not a bundle folder.
    if [ -f "$work/payload/$product.clap" ]; then
        printf '!macro InstallClapFiles target\n    SetOutPath "${target}"\n    File "%s"\n!macroend\n' "$work/payload/$product.clap"
        printf '!macro RemoveClapFiles target\n    Delete "${target}\\%s.clap"\n!macroend\n' "$product"
    fi
} >"$work/payload.nsh"
[ -d "$work/payload/$product.aaxplugin" ] && defines+=(-DHAVE_AAX)
[ -f "$work/payload/$product.clap" ] && defines+=(-DHAVE_CLAP)

# Installer and uninstaller show the licence as Windows text. The notices of the code linked into the
# modules go with every copy of them, as the VST 3 SDK's BSD part and stb's MIT licence ask.
sed 's/$/\r/' "$licence" >"$work/LICENSE.txt"
sed 's/$/\r/' "$notices" >"$work/THIRD-PARTY.txt"

makensis -V2 -WX -NOCD \
    "-DPRODUCT=$product" "-DCOMPANY=$company" "-DVERSION=$version" "-DVERSION4=$version.0" \
    "-DWEBSITE=$website" "-DLICENSE_FILE=$work/LICENSE.txt" "-DNOTICES_FILE=$work/THIRD-PARTY.txt" "-DPAYLOAD_NSH=$work/payload.nsh" \
    "-DARTWORK_DIR=$artwork" \
    "-DOUTFILE=$work/$base-setup.exe" "${defines[@]}" "$here/installer.nsi" >"$work/makensis.log" 2>&1 ||
    { cat "$work/makensis.log" >&2; stop "makensis failed"; }

# The zip: the same bundles, the licence and how to install them by hand.
mkdir -p "$work/zip"
cp -a "$work/payload/." "$work/zip/"
cp "$work/LICENSE.txt" "$work/zip/LICENSE.txt"
cp "$work/THIRD-PARTY.txt" "$work/zip/THIRD-PARTY.txt"
sed -e "s/@PRODUCT@/$product/g" -e "s/@VERSION@/$version/g" -e "s/@COMPANY@/$company/g" \
    -e 's/$/\r/' "$here/README.txt.in" >"$work/zip/README.txt"
touch -r "$vst3/Contents/x86_64-win/$product.vst3" "$work/zip/LICENSE.txt" "$work/zip/THIRD-PARTY.txt" "$work/zip/README.txt"
(cd "$work/zip" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./||' | zip -X -q -@ "$work/$base.zip")

mv -f "$work/$base-setup.exe" "$out/$base-setup.exe"
mv -f "$work/$base.zip" "$out/$base.zip"
echo "packaging/windows: $out/$base-setup.exe"
echo "packaging/windows: $out/$base.zip"
