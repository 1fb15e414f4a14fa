#!/usr/bin/env bash
# Installs the Debian packages the project needs (every list in tools/packages/), only those missing.
# Each argument names a subfolder of tools/packages/ whose lists are wanted too, e.g. "windows" for
# the cross toolchain and Wine, which only the Windows build needs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

lists=("$here"/packages/*.txt)
for extra in "$@"; do
    if ! compgen -G "$here/packages/$extra/*.txt" >/dev/null; then
        echo "setup: no package lists in tools/packages/$extra/" >&2
        exit 2
    fi
    lists+=("$here"/packages/"$extra"/*.txt)
done

wanted=()
for list in "${lists[@]}"; do
    while IFS= read -r line; do
        line="${line%%#*}"
        line="$(echo "$line" | tr -d '[:space:]')"
        [ -n "$line" ] && wanted+=("$line")
    done < "$list"
done

missing=()
for pkg in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#wanted[@]} packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo -E apt-get update -q
    sudo -E apt-get install -y -q --no-install-recommends "${missing[@]}"
else
    echo "setup: these Debian packages are missing and this user cannot install them:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    echo "setup: run that command (as root), then run this script again." >&2
    exit 1
fi
