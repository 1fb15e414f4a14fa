#!/usr/bin/env bash
# Usage: bash tests/packages/windows-installer.sh <windows-build-dir> <dist-dir> <version> [<vst3-presets-dir>]
# Installs <dist-dir>/<product>-<version>-windows-x64-setup.exe under Wine in a private prefix and
# checks it as a user meets it: silent install over an older version, files, installed-programs
# entry, the installed VST3 module gating audio from where it lies and taking the factory presets
# (those the packages were made with, by default build/release/presets/VST3), install again, silent
# uninstall back to the machine as it was, the version resources, the product's icon in both
# programs and on the installed-programs entry, the zip against the installed files, refusal of
# a 32-bit prefix, and the packaging script's refusals. Exit status is the result.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -eq 3 ] || [ $# -eq 4 ] || { sed -n 2p "$0" >&2; exit 2; }
build="$(cd "$1" && pwd)"
dist="$(cd "$2" && pwd)"
version="$3"
presets="$(cd "${4:-$root/build/release/presets/VST3}" && pwd)"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# A group of checks: begin, then passed says "ok" only when none of the group failed.
begin() { mark=$failures; }
passed() { [ "$failures" -ne "$mark" ] || pass "$*"; }
stop() {
    echo "windows-installer: $*" >&2
    exit 1
}

eval "$(cmake -P "$root/tools/packaging/identity.cmake")"
product="$TORVALE_PRODUCT_NAME"
company="$TORVALE_COMPANY_NAME"

icon="$root/resources/installer/torvale.ico"
for tool in wrestool icotool; do
    command -v "$tool" >/dev/null || stop "$tool is missing: install icoutils (tools/packages/windows/packaging.txt)"
done
setup="$dist/$product-$version-windows-x64-setup.exe"
zipfile="$dist/$product-$version-windows-x64.zip"
[ -f "$setup" ] || stop "no installer $setup (make it with tools/packaging/windows.sh)"
[ -f "$zipfile" ] || stop "no zip $zipfile (make it with tools/packaging/windows.sh)"
built_vst3="$build/TORVALE_artefacts/Release/VST3/$product.vst3"
built_aax="$build/TORVALE_artefacts/Release/AAX/$product.aaxplugin"
has_aax=false
[ -f "$built_aax/Contents/x64/$product.aaxplugin" ] && has_aax=true
built_clap="$build/TORVALE_artefacts/Release/CLAP/$product.clap"
has_clap=false
[ -f "$built_clap" ] && has_clap=true

# The host that loads the installed module, built with the Windows tests.
# Not reconfigured here: that would relink the modules after they were packaged.
cmake --build "$build" --target torvale_windows_installed_vst3 -j "${JOBS:-4}" >"$build/installed-vst3.log" 2>&1 ||
    { tail -5 "$build/installed-vst3.log" >&2
      stop "could not build torvale_windows_installed_vst3 in $build: configure it again (bash tools/build-windows.sh --tests), then package again"; }
host_exe="$(find "$build/tests" -name torvale-windows-installed-vst3.exe | head -1)"
if $has_clap; then
    cmake --build "$build" --target torvale_clap_tests -j "${JOBS:-4}" >"$build/installed-clap.log" 2>&1 ||
        { tail -5 "$build/installed-clap.log" >&2; stop "could not build torvale_clap_tests in $build"; }
    clap_host_exe="$(find "$build/tests" -name torvale_clap_tests.exe | head -1)"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/torvale-windows-installer.XXXXXX")"
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
wineboot -i >/dev/null 2>&1
wineserver -w
drive_c="$WINEPREFIX/drive_c"
common="$drive_c/Program Files/Common Files"
vst3_dir="$common/VST3"
aax_dir="$common/Avid/Audio/Plug-Ins"
presets_dir="$drive_c/ProgramData/VST3 Presets/$company/$product"
presets_win="C:\\ProgramData\\VST3 Presets\\$company\\$product"
clap_dir="$common/CLAP"
instdir="$drive_c/Program Files/$company/$product"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"

# Waits for every program in the prefix to end (an uninstaller hands over to a copy of itself), which
# also makes Wine write the registry to disk.
settle() { wineserver -w; }

# Files and folders of drive C, apart from the temporary folders programs scribble in.
snapshot() {
    (cd "$drive_c" && find . -mindepth 1 \( -ipath './users/*/temp' -o -ipath './windows/temp' \) -prune -o \
        -printf '%y %p\n' | LC_ALL=C sort)
}

# One value of the installed-programs entry, or nothing.
reg_value() {
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# The DOS attribute letters of a file or folder, as attrib shows them.
attributes() { wine cmd /c attrib "$1" 2>/dev/null | tr -d '\r' | cut -c1-12; }

same_tree() { diff -r "$1" "$2" >/dev/null; }

# Another maker's AAX plug-in is already there: its folders and files must survive.
mkdir -p "$aax_dir/Another.aaxplugin/Contents"
echo "not ours" >"$aax_dir/Another.aaxplugin/Contents/file.txt"
before="$(snapshot)"

# An older version to install over: the same bundles plus a file this version no longer has.
older="$work/older"
mkdir -p "$older/TORVALE_artefacts/Release/VST3" "$older/dist"
cp -a "$built_vst3" "$older/TORVALE_artefacts/Release/VST3/"
echo stale >"$older/TORVALE_artefacts/Release/VST3/$product.vst3/Contents/stale-from-older.txt"
if $has_aax; then
    mkdir -p "$older/TORVALE_artefacts/Release/AAX"
    cp -a "$built_aax" "$older/TORVALE_artefacts/Release/AAX/"
    echo stale >"$older/TORVALE_artefacts/Release/AAX/$product.aaxplugin/Contents/stale-from-older.txt"
fi
# Its presets include one this version no longer has.
cp -a "$presets" "$older/presets"
cp "$(compgen -G "$presets/*.vstpreset" | head -1)" "$older/presets/Dropped Since.vstpreset"
bash "$root/tools/packaging/windows.sh" "$older" "$older/dist" 0.9.0 "$older/presets" >/dev/null

wine "$older/dist/$product-0.9.0-windows-x64-setup.exe" /S || fail "the older installer exited with $?"
settle
[ "$(reg_value DisplayVersion)" = 0.9.0 ] || fail "the older version did not register as 0.9.0"
[ -f "$vst3_dir/$product.vst3/Contents/stale-from-older.txt" ] || fail "the older version did not install"
[ -f "$presets_dir/Dropped Since.vstpreset" ] || fail "the older version did not install its presets"

# This version over it, silently.
check_installed() {
    local what="$1"
    same_tree "$built_vst3" "$vst3_dir/$product.vst3" &&
        pass "$what: $product.vst3 in Common Files\\VST3 is the built bundle, file for file" ||
        fail "$what: the installed $product.vst3 differs from the built one: $(diff -rq "$built_vst3" "$vst3_dir/$product.vst3" | head -3)"
    if $has_aax; then
        same_tree "$built_aax" "$aax_dir/$product.aaxplugin" &&
            pass "$what: $product.aaxplugin in Common Files\\Avid\\Audio\\Plug-Ins is the built bundle" ||
            fail "$what: the installed $product.aaxplugin differs from the built one"
    fi
    if $has_clap; then
        cmp -s "$built_clap" "$clap_dir/$product.clap" &&
            pass "$what: $product.clap in Common Files\\CLAP is the built module" ||
            fail "$what: the installed $product.clap differs from the built one"
    fi
    # A bundle with an icon shows it once the folder and its desktop.ini are marked as system files.
    local bundle win flags
    for bundle in "$vst3_dir/$product.vst3" "$aax_dir/$product.aaxplugin"; do
        [ -f "$bundle/desktop.ini" ] || continue
        win="$(winepath -w "$bundle" 2>/dev/null | tr -d '\r')"
        flags="$(attributes "$win")"
        [[ "$flags" == *S* ]] || fail "$what: $win has attributes '$flags', not the system attribute"
        flags="$(attributes "$win\\desktop.ini")"
        [[ "$flags" == *S*H* ]] || fail "$what: its desktop.ini has attributes '$flags', not system and hidden"
    done
    same_tree "$presets" "$presets_dir" &&
        pass "$what: the factory presets in $presets_win are the built ones, file for file" ||
        fail "$what: the installed presets differ from the built ones: $(diff -rq "$presets" "$presets_dir" 2>&1 | head -3)"
    [ -f "$instdir/Uninstall.exe" ] || fail "$what: no uninstaller in Program Files\\$company\\$product"
    for notice in LICENSE.txt THIRD-PARTY.txt; do
        [ -f "$instdir/$notice" ] || fail "$what: no $notice in Program Files\\$company\\$product"
    done
    grep -q 'VST 3 SDK' "$instdir/THIRD-PARTY.txt" || fail "$what: THIRD-PARTY.txt lacks the VST 3 SDK's notice"
    cmp -s "$icon" "$instdir/$product.ico" || fail "$what: Program Files\\$company\\$product\\$product.ico is not resources/installer/torvale.ico"

    local field wanted got
    begin
    for field in "DisplayName=$product" "DisplayVersion=$version" "Publisher=$company" \
        "UninstallString=\"C:\\Program Files\\$company\\$product\\Uninstall.exe\"" \
        "QuietUninstallString=\"C:\\Program Files\\$company\\$product\\Uninstall.exe\" /S" \
        "DisplayIcon=C:\\Program Files\\$company\\$product\\$product.ico"; do
        wanted="${field#*=}"
        got="$(reg_value "${field%%=*}")"
        [ "$got" = "$wanted" ] || fail "$what: ${field%%=*} is '$got', expected '$wanted'"
    done
    # EstimatedSize is in KiB: the files' bytes, give or take the rounding of each file.
    local size bytes files installed=("$vst3_dir/$product.vst3" "$instdir")
    if $has_aax; then installed+=("$aax_dir/$product.aaxplugin"); fi
    if $has_clap; then installed+=("$clap_dir/$product.clap"); fi
    size=$(($(reg_value EstimatedSize)))
    bytes=$(find "${installed[@]}" -type f -printf '%s\n' 2>/dev/null | awk '{ s += $1 } END { print s + 0 }') || true
    files=$(find "${installed[@]}" -type f 2>/dev/null | wc -l) || true
    [ $((size >= bytes / 1024 - files && size <= bytes / 1024 + files)) = 1 ] ||
        fail "$what: EstimatedSize $size KiB for $bytes bytes in $files files"
    passed "$what: installed-programs entry $product $(reg_value DisplayVersion) by $(reg_value Publisher), $size KiB"
}

wine "$setup" /S || fail "the installer exited with $? over the older version"
settle
check_installed "over 0.9.0"
[ ! -e "$vst3_dir/$product.vst3/Contents/stale-from-older.txt" ] || fail "a file of the older version is left in the bundle"
[ ! -e "$presets_dir/Dropped Since.vstpreset" ] || fail "a preset of the older version is left beside the new ones"

# The installed module, loaded from its installed path, gates the test signal as the processor does.
if TORVALE_INSTALLED_VST3_MODULE="C:\\Program Files\\Common Files\\VST3\\$product.vst3\\Contents\\x86_64-win\\$product.vst3" \
    TORVALE_INSTALLED_VST3_PRESETS="$presets_win" wine "$host_exe" >"$work/host.log" 2>&1; then
    pass "the installed VST3 module loads from Common Files\\VST3, gates a signal and takes each factory preset ($(grep -c '^\[       OK' "$work/host.log") cases)"
else
    cat "$work/host.log" >&2
    fail "the installed VST3 module failed under the test host"
fi

if $has_clap; then
    if TORVALE_CLAP_MODULE_PATH="C:\\Program Files\\Common Files\\CLAP\\$product.clap" \
        wine "$clap_host_exe" --gtest_filter='Clap.Entry*:Clap.AudioEquals*' >"$work/clap-host.log" 2>&1; then
        pass "the installed CLAP module loads from Common Files\\CLAP and gates as the VST3 module does ($(grep -c '^\[       OK' "$work/clap-host.log") cases)"
    else
        cat "$work/clap-host.log" >&2
        fail "the installed CLAP module failed under the project's CLAP host"
    fi
fi

# Another maker's VST3 plug-in arrives in the folder this installer made: it must survive too.
mkdir -p "$vst3_dir/Another.vst3/Contents"
echo "not ours" >"$vst3_dir/Another.vst3/Contents/file.txt"

# The same version again.
wine "$setup" /S || fail "installing the same version again exited with $?"
settle
check_installed "same version again"

# The version resources of the installer and of the uninstaller it wrote.
windres=x86_64-w64-mingw32-windres
begin
for exe in "$setup" "$instdir/Uninstall.exe"; do
    rc="$("$windres" -i "$exe" -O rc 2>/dev/null)" || { fail "windres cannot read $(basename "$exe")"; continue; }
    for item in "FILEVERSION ${version//./, }, 0" "VALUE \"ProductName\", \"$product\"" \
        "VALUE \"CompanyName\", \"$company\"" "VALUE \"ProductVersion\", \"$version\"" \
        "VALUE \"FileVersion\", \"$version\""; do
        grep -qF "$item" <<<"$rc" || fail "$(basename "$exe"): the version resource lacks $item"
    done
done
passed "installer and uninstaller carry the version resource ($product, $company, $version)"

# Their icon is the product's, every size of it; the resources hold the images in their own order.
icon_images() {
    local folder
    folder="$(mktemp -d "$work/icon.XXXXXX")"
    icotool -x -o "$folder" "$1" 2>/dev/null && (cd "$folder" && sha256sum -- *.png | cut -d' ' -f1 | sort)
}
begin
wanted_images="$(icon_images "$icon")"
[ "$(wc -l <<<"$wanted_images")" -ge 9 ] || fail "resources/installer/torvale.ico holds $(wc -l <<<"$wanted_images") images, not 16 to 256 px"
for exe in "$setup" "$instdir/Uninstall.exe"; do
    wrestool -x --type=group_icon -o "$work/$(basename "$exe").ico" "$exe" 2>/dev/null ||
        { fail "wrestool finds no icon in $(basename "$exe")"; continue; }
    [ "$(icon_images "$work/$(basename "$exe").ico")" = "$wanted_images" ] ||
        fail "$(basename "$exe")'s icon is not resources/installer/torvale.ico: $(icotool -l "$work/$(basename "$exe").ico" | head -3)"
done
passed "installer and uninstaller carry the product's icon, all $(wc -l <<<"$wanted_images") sizes"

# The zip holds the installer's payload, byte for byte, and the read-me.
begin
mkdir -p "$work/zip"
unzip -q "$zipfile" -d "$work/zip"
same_tree "$work/zip/$product.vst3" "$vst3_dir/$product.vst3" || fail "the zip's $product.vst3 differs from the installed one"
if $has_aax; then
    same_tree "$work/zip/$product.aaxplugin" "$aax_dir/$product.aaxplugin" || fail "the zip's $product.aaxplugin differs from the installed one"
fi
if $has_clap; then
    cmp -s "$work/zip/$product.clap" "$clap_dir/$product.clap" || fail "the zip's $product.clap differs from the installed one"
    grep -q 'Common Files\\CLAP' "$work/zip/README.txt" || fail "the zip's README.txt does not say where the CLAP module goes"
fi
grep -q 'Common Files\\VST3' "$work/zip/README.txt" || fail "the zip's README.txt does not say where the bundle goes"
for notice in LICENSE.txt THIRD-PARTY.txt; do
    cmp -s "$work/zip/$notice" "$instdir/$notice" || fail "the zip's $notice differs from the installed one"
done
wanted_entries="$(printf '%s\n' LICENSE.txt README.txt THIRD-PARTY.txt "$product.vst3" $($has_aax && echo "$product.aaxplugin") $($has_clap && echo "$product.clap") | sort)"
[ "$(ls "$work/zip" | sort)" = "$wanted_entries" ] || fail "the zip holds $(ls "$work/zip" | tr '\n' ' ')"
passed "the zip's bundles and notices are the installed ones, byte for byte, beside README.txt"

# Silent uninstall: the machine as it was before, the other maker's plug-in included.
wine "$instdir/Uninstall.exe" /S || fail "the uninstaller exited with $?"
settle
if [ -f "$vst3_dir/Another.vst3/Contents/file.txt" ]; then
    rm -r "$vst3_dir/Another.vst3"
    rmdir "$vst3_dir"
else
    fail "uninstalling removed another plug-in from the VST3 folder"
fi
after="$(snapshot)"
if [ "$before" = "$after" ]; then
    pass "silent uninstall leaves drive C as it was before the first install"
else
    fail "drive C after uninstalling differs from before installing:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
fi
if wine reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the installed-programs entry is still there"
fi
if grep -il "$product" "$WINEPREFIX"/*.reg >/dev/null; then
    fail "the registry still names $product: $(grep -ih "$product" "$WINEPREFIX"/*.reg | head -3)"
else
    pass "no registry key or value names $product any more"
fi

# A 32-bit prefix needs 32-bit Wine (wine32, from the i386 architecture).
if WINEPREFIX="$work/prefix32" WINEARCH=win32 wineboot -i >/dev/null 2>&1 && [ -f "$work/prefix32/system.reg" ]; then
    if WINEPREFIX="$work/prefix32" WINEARCH=win32 wine "$setup" /S >/dev/null 2>&1; then
        fail "the installer ran in a 32-bit prefix"
    fi
    WINEPREFIX="$work/prefix32" wineserver -w
    if find "$work/prefix32/drive_c" -iname "$product.vst3" | grep -q .; then
        fail "the installer put files into a 32-bit prefix"
    else
        pass "a 32-bit prefix refuses the installer"
    fi
else
    echo "skipped: a 32-bit prefix cannot be made here (WINEARCH=win32 needs wine32 from the i386 architecture, not installed)"
fi

# The packaging script refuses what it cannot package and leaves nothing behind.
begin
mkdir -p "$work/empty-build"
mkdir -p "$work/no-presets"
for bad in "no module|$work/empty-build|$version|$presets|no Windows VST3 module" \
    "bad version|$build|1.4|$presets|not three numbers" \
    "no presets|$build|$version|$work/no-presets|no factory presets"; do
    IFS='|' read -r what bad_build bad_version bad_presets message <<<"$bad"
    rm -rf "$work/bad-dist"
    mkdir -p "$work/bad-dist"
    if bash "$root/tools/packaging/windows.sh" "$bad_build" "$work/bad-dist" "$bad_version" "$bad_presets" 2>"$work/bad.log" >/dev/null; then
        fail "packaging with $what succeeded"
    elif [ "$(wc -l <"$work/bad.log")" != 1 ] || ! grep -q "$message" "$work/bad.log"; then
        fail "packaging with $what said: $(cat "$work/bad.log")"
    elif [ -n "$(ls -A "$work/bad-dist")" ]; then
        fail "packaging with $what left $(ls -A "$work/bad-dist")"
    fi
done
passed "the packaging script refuses a build without the module, a malformed version and no presets, leaving nothing"

if [ "$failures" -ne 0 ]; then
    echo "windows-installer: $failures failure(s)" >&2
    exit 1
fi
echo "windows-installer: all checks passed"
