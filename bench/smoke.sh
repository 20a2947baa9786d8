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
failures=$(mktemp)
desktop_log=$(mktemp)
trap 'rm -f "$failures" "$desktop_log"' EXIT
bench() {
  local name=$1; shift
  echo "--> bench $name"
  local start=$SECONDS
  "$@" || echo "$name" >>"$failures"
  echo "<-- bench $name ($((SECONDS - start)) s)"
}

# Every folder under bench/ has its entry below, so a new bench cannot be left out.
for folder in bench/*/; do
  name=$(basename "$folder")
  grep -Eq "^[[:space:]]*bench [^ ]+ .*bench/$name/" "$self" || echo "$name (no entry in bench/smoke.sh)" >>"$failures"
done

# Two lanes at once: the benches of the native programs and the desktop shell (under Xvfb) in
# one, those that need only Node or headless Chromium in the other. A smoke-sized bench spends
# much of its time starting programs and waiting on them, so the lanes share two cores well.
desktop_lane() {
  cmake --build "$dir" -j"${BENCH_JOBS:-4}" --target velmora_asset_store_bench velmora_bench_bare_window \
    velmora_bench_shell_window velmora-families-testbed velmora-reader-testbed velmora-fake-portal >/dev/null ||
    echo "bench programs" >>"$failures"
  bench asset-store "$dir/bench/asset-store/velmora_asset_store_bench"
  bench fs-bridge env VELMORA_SHELL_BUILD_DIR="$dir/shell" npx tsx bench/fs-bridge/fs-bridge.ts
  bench shell-startup xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- npx tsx bench/shell-startup/run.ts "$dir" 1
  bench message-list npx tsx bench/message-list/message-list.ts
  bench mbox-export env VELMORA_SHELL_BUILD_DIR="$dir/shell" npx tsx bench/mbox-export/mbox-export.ts
}
browser_lane() {
  bench body-pipeline npx tsx bench/body-pipeline/body-pipeline.ts
  bench bundle-size npx tsx bench/bundle-size/bundle-size.ts
  bench mail-service npx tsx bench/mail-service/paging.ts
  bench offline-store npx tsx bench/offline-store/offline-store.ts
  bench grouping npx tsx bench/grouping/grouping.ts
  bench folder-open npx tsx bench/grouping/folder-open.ts
  bench archive npx tsx bench/archive/archive.ts
}
desktop_lane >"$desktop_log" 2>&1 &
desktop=$!
browser_lane
wait "$desktop"
echo "--- the native and desktop benches, run alongside:"
cat "$desktop_log"

if [ -s "$failures" ]; then
  echo "benches that did not run through: $(paste -sd' ' "$failures")"
  exit 1
fi
echo "every bench ran through"
