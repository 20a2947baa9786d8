#!/usr/bin/env bash
# Builds the shell and the bare baseline in release mode and prints the ratio
# of their start-to-first-paint times on one virtual display.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f dist/index.html ] || npm run -s build:web
dir=build/bench-shell-startup
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target velmora_bench_bare_window velmora_bench_shell_window >/dev/null
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- npx tsx bench/shell-startup/run.ts "$dir" "${1:-12}" 2>/dev/null
