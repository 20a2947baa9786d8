#!/usr/bin/env bash
# Builds the families test bed in release mode and prints the bridge/native
# ratio of a 1 MB write_text_file.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build/bench-fs-bridge
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target velmora-families-testbed >"$dir/build.log" 2>&1 ||
  { tail -40 "$dir/build.log"; exit 1; }
VELMORA_SHELL_BUILD_DIR="$dir/shell" npx tsx bench/fs-bridge/fs-bridge.ts
