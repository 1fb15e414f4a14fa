#!/usr/bin/env bash
# Builds TORVALE.vst3 and TORVALE.aaxplugin for 64-bit Windows, in Release, into build/windows:
#   build/windows/TORVALE_artefacts/Release/VST3/TORVALE.vst3/Contents/x86_64-win/TORVALE.vst3
#   build/windows/TORVALE_artefacts/Release/AAX/TORVALE.aaxplugin/Contents/x64/TORVALE.aaxplugin
# Cross-built with Debian's mingw-w64 against Debian's JUCE 7; installs what is missing first.
# The AAX module needs the AAX SDK 2.9.0: TORVALE_AAX_SDK_DIR, or the copy inside the JUCE 8 tree
# TORVALE_JUCE8_DIR; without either the rest is built.
# TORVALE.clap (build/windows/TORVALE_artefacts/Release/CLAP/TORVALE.clap) needs the CLAP wrapper's tree,
# TORVALE_CLAP_EXTENSIONS_DIR (Builds/CLAP.cmake).
# With --tests it also builds the test programs that tools/test.sh runs under Wine.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build="${TORVALE_WINDOWS_BUILD_DIR:-build/windows}"
jobs="${JOBS:-$(nproc)}"
targets=(TORVALE_All)
if [ "${1:-}" = "--tests" ]; then
    targets=(all)
elif [ $# -gt 0 ]; then
    echo "usage: bash tools/build-windows.sh [--tests]" >&2
    exit 2
fi

stop() {
    echo "build-windows: $*" >&2
    exit 1
}

bash tools/setup.sh windows || stop "the Debian packages above are needed for the Windows build (tools/packages/windows/)"

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump; do
    command -v "$tool" >/dev/null || stop "$tool is missing although its package is installed: reinstall tools/packages/windows/windows.txt"
done
command -v wine >/dev/null || stop "wine is missing: the Windows modules cannot be tested (install wine and wine64)"

# Both settings go to CMake on every run, so the build follows the environment of this run.
with_aax=yes
if [ -z "${TORVALE_AAX_SDK_DIR:-}" ] && [ -z "${TORVALE_JUCE8_DIR:-}" ]; then
    with_aax=
    echo "build-windows: no AAX module: it needs the AAX SDK 2.9.0; set TORVALE_AAX_SDK_DIR, or TORVALE_JUCE8_DIR to a JUCE 8.0.12 tree (it carries the SDK)"
fi

mkdir -p "$build"
cmake -S . -B "$build" --toolchain Builds/Toolchain-Windows-x64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DTORVALE_AAX_SDK_DIR="${TORVALE_AAX_SDK_DIR:-}" -DTORVALE_JUCE8_DIR="${TORVALE_JUCE8_DIR:-}" \
    -DTORVALE_CLAP_EXTENSIONS_DIR="${TORVALE_CLAP_EXTENSIONS_DIR:-}" \
    >"$build.configure.log" 2>&1 ||
    { grep -A3 "CMake Error" "$build.configure.log" >&2 || cat "$build.configure.log" >&2
      stop "configuring the Windows build failed (full log: $build.configure.log)"; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

echo "build-windows: $build/TORVALE_artefacts/Release/VST3/TORVALE.vst3"
if [ -n "$with_aax" ]; then
    echo "build-windows: $build/TORVALE_artefacts/Release/AAX/TORVALE.aaxplugin"
fi
if [ -n "${TORVALE_CLAP_EXTENSIONS_DIR:-}" ]; then
    echo "build-windows: $build/TORVALE_artefacts/Release/CLAP/TORVALE.clap"
fi
