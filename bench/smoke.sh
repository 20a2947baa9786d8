#!/usr/bin/env bash
# Runs every bench once in its smoke mode (small inputs, one round, no target checked), so that
# a bench whose page, imports or runner broke fails the test command. The timings and their
# targets stay with the benches: run each one on its own for figures.
# Expects the web build and a built Debug tree (default build/test, as the test command makes).
set -uo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
dir=${1:-build/test}
export SMOKE=1
failed=()
bench() {
  local name=$1; shift
  echo "--> bench $name"
  "$@" || failed+=("$name")
}

# Every folder under bench/ has its entry below, so a new bench cannot be left out.
for folder in bench/*/; do
  name=$(basename "$folder")
  grep -Eq "^bench [^ ]+ .*bench/$name/" "$self" || failed+=("$name (no entry in bench/smoke.sh)")
done

cmake --build "$dir" -j"${BENCH_JOBS:-4}" --target velmora_asset_store_bench velmora_bench_bare_window velmora_bench_shell_window \
  velmora-families-testbed velmora-reader-testbed velmora-fake-portal >/dev/null ||
  failed+=("bench programs")
bench asset-store "$dir/bench/asset-store/velmora_asset_store_bench"
bench fs-bridge env VELMORA_SHELL_BUILD_DIR="$dir/shell" npx tsx bench/fs-bridge/fs-bridge.ts
bench shell-startup xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- npx tsx bench/shell-startup/run.ts "$dir" 1
bench body-pipeline npx tsx bench/body-pipeline/body-pipeline.ts
bench bundle-size npx tsx bench/bundle-size/bundle-size.ts
bench mail-service npx tsx bench/mail-service/paging.ts
bench offline-store npx tsx bench/offline-store/offline-store.ts
bench grouping npx tsx bench/grouping/grouping.ts
bench folder-open npx tsx bench/grouping/folder-open.ts
bench message-list npx tsx bench/message-list/message-list.ts
bench archive npx tsx bench/archive/archive.ts
bench mbox-export env VELMORA_SHELL_BUILD_DIR="$dir/shell" npx tsx bench/mbox-export/mbox-export.ts

if [ ${#failed[@]} -gt 0 ]; then
  echo "benches that did not run through: ${failed[*]}"
  exit 1
fi
echo "every bench ran through"
