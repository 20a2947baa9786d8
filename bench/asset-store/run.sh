#!/usr/bin/env bash
# Builds the web client's store in release mode and prints serve/bare ratios.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f dist/index.html ] || npm run -s build:web
dir=build/bench-asset-store
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_SHELL=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target velmora_asset_store_bench >/dev/null
"$dir/bench/asset-store/velmora_asset_store_bench"
