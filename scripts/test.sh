#!/usr/bin/env bash
# Builds everything and runs every check. Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
results=build/test-results
jobs=$(nproc)

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
rm -rf "$results" && mkdir -p "$results"

failed_steps=()
step() {
  local name=$1; shift
  echo "==> $name"
  local start=$SECONDS
  if "$@"; then
    echo "<== $name ok ($((SECONDS - start)) s)"
    echo "$name ok" >> "$results/steps.txt"
  else
    echo "<== $name FAILED ($((SECONDS - start)) s)"
    echo "$name failed" >> "$results/steps.txt"
    failed_steps+=("$name")
  fi
}

# A step in the background, its output held back until it is collected (in the order started).
# start_idle_step runs it at the lowest priority, beside the steps that follow: it then takes only
# the time they leave idle (a test shard waits on pages, timers and program starts much of the time)
# and gives way whenever they want the cores. Only checks with no clock of their own run so (lint,
# type check, a build): a test or search that waits with a limit would fail when starved, so those
# stay in the foreground.
background=()
start_step() { background_step 0 "$@"; }
start_idle_step() { background_step 19 "$@"; }
background_step() {
  local niceness=$1; shift
  local log
  log="$results/step-${#background[@]}.log"
  ( renice -n "$niceness" -p "$BASHPID" >/dev/null; failed_steps=(); step "$@"; [ ${#failed_steps[@]} -eq 0 ] ) >"$log" 2>&1 &
  background+=("$!:$log:$1")
}
collect_steps() {
  local entry pid log name
  for entry in "${background[@]}"; do
    IFS=: read -r pid log name <<<"$entry"
    wait "$pid" || failed_steps+=("$name")
    cat "$log"
  done
  background=()
}

# The C++ trees compile through ccache when it is there (CMakeLists.txt); paths below the
# checkout are hashed relative to it, so another clone of the same sources hits the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null && cmake --build "$dir" -j"$jobs"
}

step "web build" npm run -s build:web
start_idle_step "lint" npm run -s lint
start_idle_step "type check" npm run -s typecheck
step "vitest" npx vitest run --reporter=default --reporter=json --outputFile.json="$results/vitest.json"
step "c++ build (warnings as errors)" cmake_build build/test -DVELMORA_WERROR=ON
# Under the sanitizers each process start costs more than most test cases: each test program
# runs as one ctest test, and reports its cases itself (counted by scripts/summarize-tests.mjs).
start_idle_step "c++ build (sanitizers)" cmake_build build/asan -DVELMORA_SANITIZE=ON -DVELMORA_BUILD_SHELL=OFF -DVELMORA_UNIT_TESTS_PER_PROGRAM=ON
if [ -x scripts/fuzz.sh ]; then start_idle_step "fuzz build" bash scripts/fuzz.sh --build-only; fi
step "ctest" ctest --test-dir build/test --output-on-failure -j"$jobs" --output-junit "$root/$results/ctest.xml"
step "bench smoke" bash bench/smoke.sh build/test
# In shards at once, each in its own network namespace (serially where there is none).
step "end-to-end" node scripts/e2e-run.mjs "$results/e2e.json"
collect_steps
# The seed inputs and a short search: long searches are for scripts/fuzz.sh on its own. In front:
# the search gives each input a limit on the clock, which a starved run would overstep.
if [ -x scripts/fuzz.sh ]; then step "fuzz" env VELMORA_FUZZ_SECONDS="${VELMORA_FUZZ_SECONDS:-10}" bash scripts/fuzz.sh; fi
step "ctest (sanitizers)" env GTEST_OUTPUT="xml:$root/$results/ctest-asan-programs/" \
  ctest --test-dir build/asan --output-on-failure -j"$jobs" -L unit --output-junit "$root/$results/ctest-asan.xml"

if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "failed steps: ${failed_steps[*]}"
fi
node scripts/summarize-tests.mjs "$results"
