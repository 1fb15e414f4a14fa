#!/usr/bin/env bash
# Builds what the release packages need and writes them into dist/, named with the identity's
# version (Builds/Identity.cmake):
#   torvale_<version>_amd64.deb                 from the Linux Release build (build/release)
#   TORVALE-<version>-windows-x64-setup.exe     from the Windows build (build/windows),
#   TORVALE-<version>-windows-x64.zip           by tools/packaging/windows.sh
#   SHA256SUMS                                  of the files above
# Existing build trees are reused. Everything is made in a folder of its own inside dist/ first and
# renamed into place only when all of it is complete, so dist/ never holds a half-made package.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

stop() {
    echo "package: $*" >&2
    exit 1
}

[ $# -eq 0 ] || { echo "usage: bash tools/package.sh   (writes into dist/)" >&2; exit 2; }

jobs="${JOBS:-$(nproc)}"
release="build/release"
windows="${TORVALE_WINDOWS_BUILD_DIR:-build/windows}"
dist="$root/dist"

bash tools/setup.sh deb || stop "the Debian packages above are needed to make the packages (tools/packages/deb/)"
eval "$(cmake -P tools/packaging/identity.cmake)"
version="$TORVALE_VERSION"

echo "package: Linux Release build ($release)"
mkdir -p "$release"
cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release >"$release.configure.log" 2>&1 ||
    { grep -A3 "CMake Error" "$release.configure.log" >&2 || cat "$release.configure.log" >&2
      stop "configuring $release failed (full log: $release.configure.log)"; }
# TORVALE_All: every module the tree is configured for (VST3, LV2 and, with the wrapper's tree, CLAP).
cmake --build "$release" -j "$jobs" --target TORVALE_All torvale-render TORVALE_Presets ||
    stop "the Linux modules, torvale-render or the factory presets did not build (above)"

windows_script="tools/packaging/windows.sh"
if [ -f "$windows_script" ]; then
    echo "package: Windows build ($windows)"
    JOBS="$jobs" TORVALE_WINDOWS_BUILD_DIR="$windows" bash tools/build-windows.sh ||
        stop "the Windows modules did not build (above)"
fi

mkdir -p "$dist"
work="$(mktemp -d "$dist/.package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

bash tools/packaging/deb/build-deb.sh "$release" "$work" "$version" || stop "the Debian package was not made (above)"
made=("torvale_${version}_amd64.deb")

if [ -f "$windows_script" ]; then
    bash "$windows_script" "$windows" "$work" "$version" "$release/presets/VST3" ||
        stop "the Windows packages were not made (above)"
    made+=("TORVALE-${version}-windows-x64-setup.exe" "TORVALE-${version}-windows-x64.zip")
else
    echo "package: $windows_script is not in this tree, so there is no Windows installer or zip" >&2
fi

for file in "${made[@]}"; do
    [ -s "$work/$file" ] || stop "$file was not made"
done
(cd "$work" && sha256sum "${made[@]}" >SHA256SUMS)

# Each rename is atomic; the checksums go last, so they only ever list files already in place.
for file in "${made[@]}" SHA256SUMS; do
    mv -f "$work/$file" "$dist/$file"
done
echo "package: wrote into dist/:"
(cd "$dist" && ls -l "${made[@]}" SHA256SUMS | awk '{ printf "  %10d  %s\n", $5, $NF }')
