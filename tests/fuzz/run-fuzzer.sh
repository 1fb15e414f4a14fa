#!/usr/bin/env bash
# Runs the processor fuzzer for a bounded time from the committed seeds. Usage: run-fuzzer.sh BUILD_DIR SECONDS
set -euo pipefail
build="$1"
seconds="${2:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fuzzer="$(find "$build" -name torvale_fuzz_processor -type f -perm -u+x | head -n 1)"
[ -n "$fuzzer" ] || { echo "run-fuzzer: no torvale_fuzz_processor in $build" >&2; exit 1; }

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$here"/seeds/* "$corpus"/


echo "run-fuzzer: $seconds s"
"$fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus" \
    || { echo "run-fuzzer: the fuzzer found a failure; inputs in $corpus" >&2; trap - EXIT; exit 1; }
