#!/bin/sh
# Verifies the six committed window pictures (format and pixel facts).
set -eu
exec /usr/bin/python3 "$(cd "$(dirname "$0")" && pwd)/check.py" "$@"
