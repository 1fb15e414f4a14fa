#!/usr/bin/env bash
# Makes torvale_<version>_amd64.deb from a Linux Release build:
#   /usr/lib/vst3/TORVALE.vst3, /usr/lib/lv2/TORVALE.lv2, /usr/bin/torvale-render and its manual
#   page, /usr/share/doc/torvale/{copyright,changelog.gz,THIRD-PARTY.md}, the factory presets in
#   /usr/share/vst3/presets/<maker>/<product>, where VST3 hosts look for presets of all users, and
#   /usr/lib/clap/TORVALE.clap when the build made it (Builds/CLAP.cmake).
# The dependencies come from the binaries (dpkg-shlibdeps). The package is made in a folder of its
# own inside <out-dir> and renamed into place only when complete, so <out-dir> never holds half of it.
#   bash tools/packaging/deb/build-deb.sh <release-build-dir> <out-dir> <version>
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"

stop() {
    echo "package-deb: $*" >&2
    exit 1
}

[ $# -eq 3 ] || { echo "usage: bash tools/packaging/deb/build-deb.sh <release-build-dir> <out-dir> <version>" >&2; exit 2; }
build="$(cd "$1" 2>/dev/null && pwd)" || stop "no build folder $1: build it first (cmake --build $1)"
out="$2"
version="$3"

eval "$(cmake -P "$root/tools/packaging/identity.cmake")"
[ "$version" = "$TORVALE_VERSION" ] || stop "version $version is not the identity's $TORVALE_VERSION (Builds/Identity.cmake)"

vst3="$build/TORVALE_artefacts/Release/VST3/TORVALE.vst3"
lv2="$build/TORVALE_artefacts/Release/LV2/TORVALE.lv2"
render="$build/bin/torvale-render"
presets="$build/presets/VST3"
clap="$build/TORVALE_artefacts/Release/CLAP/TORVALE.clap"
for built in "$vst3/Contents/x86_64-linux/TORVALE.so" "$lv2/libTORVALE.so" "$lv2/manifest.ttl" "$render" "$presets"; do
    [ -e "$built" ] || stop "$built has not been built: run cmake --build $1 (a Release build)"
done
for tool in dpkg-deb dpkg-shlibdeps dpkg-gencontrol help2man strip gzip md5sum; do
    command -v "$tool" >/dev/null || stop "$tool is missing: install tools/packages/deb/deb.txt (bash tools/setup.sh deb)"
done

# Every date in the package is the last commit's, so the same sources give the same bytes.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"

mkdir -p "$out"
work="$(mktemp -d "$out/.torvale-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/debian/torvale"
doc="$stage/usr/share/doc/torvale"
install -d "$stage/usr/lib/vst3" "$stage/usr/lib/lv2" "$stage/usr/bin" "$stage/usr/share/man/man1" "$doc"

cp -R "$vst3" "$stage/usr/lib/vst3/"
cp -R "$lv2" "$stage/usr/lib/lv2/"
install -m 0755 "$render" "$stage/usr/bin/torvale-render"
preset_dir="$stage/usr/share/vst3/presets/$TORVALE_COMPANY_NAME/$TORVALE_PRODUCT_NAME"
install -d "$preset_dir"
install -m 0644 "$presets"/*.vstpreset "$preset_dir/"
clap_elf=()
if [ -f "$clap" ]; then
    install -d "$stage/usr/lib/clap"
    cp "$clap" "$stage/usr/lib/clap/"
    clap_elf=("$stage/usr/lib/clap/TORVALE.clap")
fi
find "$stage" -type d -exec chmod 0755 {} +
find "$stage/usr/lib" -type f -exec chmod 0644 {} +
# What dh_strip would do: no symbols and no build notes in the shipped files.
for elf in "$stage/usr/bin/torvale-render" "$stage"/usr/lib/vst3/TORVALE.vst3/Contents/*/*.so \
    "$stage"/usr/lib/lv2/TORVALE.lv2/*.so "${clap_elf[@]}"; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$elf" ||
        stop "${elf#"$stage"} is not a binary strip can read: rebuild $1"
done

# The manual page is the packaged tool's own --help. The default module that text names is the one
# beside the tool, so the staging folder is cut from its path before help2man reads it.
mkdir -p "$work/man"
printf '#!/bin/sh\n"%s" "$@" | sed "s|%s||g"\n' "$stage/usr/bin/torvale-render" "$stage" >"$work/man/torvale-render"
chmod 0755 "$work/man/torvale-render"
help2man --no-info --section=1 --name="gate audio files through the TORVALE noise gate" \
    --source="$TORVALE_COMPANY_NAME" "$work/man/torvale-render" >"$work/torvale-render.1" ||
    stop "torvale-render --help failed, so there is no manual page"
gzip -9n <"$work/torvale-render.1" >"$stage/usr/share/man/man1/torvale-render.1.gz"

maintainer="$TORVALE_COMPANY_NAME <$TORVALE_COMPANY_EMAIL>"
# The maker's name and addresses in the templates come from the identity.
fill_in() {
    sed -e "s|@MAINTAINER@|$maintainer|" -e "s|@WEBSITE@|$TORVALE_COMPANY_WEBSITE|" \
        -e "s|@COMPANY@|$TORVALE_COMPANY_NAME|" "$1"
}
fill_in "$here/copyright.in" >"$doc/copyright"
install -m 0644 "$root/THIRD-PARTY.md" "$doc/THIRD-PARTY.md"
{
    echo "torvale ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} >"$work/debian/changelog"
gzip -9n <"$work/debian/changelog" >"$doc/changelog.gz"
chmod 0644 "$doc"/* "$stage/usr/share/man/man1"/*

fill_in "$here/control.in" >"$work/debian/control"
(
    cd "$work"
    package=debian/torvale
    # dpkg-shlibdeps finds the package's root by its DEBIAN folder.
    install -d -m 0755 $package/DEBIAN
    # Its notes go to a log shown only if it fails: it warns about paths it reads well.
    dpkg-shlibdeps -Tdebian/substvars -e $package/usr/bin/torvale-render \
        -e $package/usr/lib/vst3/TORVALE.vst3/Contents/x86_64-linux/TORVALE.so \
        -e $package/usr/lib/lv2/TORVALE.lv2/libTORVALE.so ${clap_elf[@]/#$stage/-e$package} \
        2>shlibdeps.log || { cat shlibdeps.log >&2; exit 1; }
    dpkg-gencontrol -ptorvale -P$package -Tdebian/substvars -fdebian/files
    (cd $package && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >$package/DEBIAN/md5sums
    chmod 0644 $package/DEBIAN/control $package/DEBIAN/md5sums
) || stop "dpkg-shlibdeps or dpkg-gencontrol failed (above)"

find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
name="torvale_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$work/$name" >/dev/null
mv -f "$work/$name" "$out/$name"
echo "package-deb: $out/$name"
