#!/usr/bin/env bash
# Bounded fuzz run: builds the libFuzzer targets with clang (AddressSanitizer)
# in their own folder and runs each for a fixed time. Exits non-zero on a crash.
# Usage: scripts/fuzz.sh [--build-only]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VELMORA_FUZZ_SECONDS:-30}
dir=build/fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_SHELL=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target velmora_asset_serving_fuzz
# --build-only: the target built, no search (the test command builds it early, searches later).
if [ "${1:-}" = "--build-only" ]; then exit 0; fi

# Work on a copy of the seed corpus so the checked-in seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r shell/context/fuzz/corpus "$work/corpus"
"$dir/shell/context/velmora_asset_serving_fuzz" "$work/corpus" \
  -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" 2>&1 | tail -n 20
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  mkdir -p "$dir/crashes" && cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$dir/crashes/" 2>/dev/null || true
  echo "fuzz: velmora_asset_serving_fuzz failed (inputs kept in $dir/crashes)"
  exit "$status"
fi
echo "fuzz: velmora_asset_serving_fuzz ran ${seconds} s without a fault"
