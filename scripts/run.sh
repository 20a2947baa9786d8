#!/usr/bin/env bash
# Builds the web client and the shell, starts the development mail service with its
# demo mailbox and opens the desktop window against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
npm run -s build:web
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"

service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT

port=$(node -e 'console.log(new URL(require("./build/generated/build-settings.json").apiOrigin).port || 80)')
if [ -f tools/mail-service/src/main.ts ]; then
  # Node itself runs the service (tsx as a loader), so the pid below is the service and the
  # cleanup above stops it; behind npx the service would outlive the run.
  node --import tsx tools/mail-service/src/main.ts --port "$port" --print-demo &
  service_pid=$!
  # Wait until the service answers before the window opens.
  for _ in $(seq 1 50); do
    curl -fs "http://127.0.0.1:$port/api/mail/health" >/dev/null 2>&1 && break
    sleep 0.2
  done
  # It has said why on its own output (a taken port, a bad option); the window would have no service.
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: the development mail service did not start"
    exit 1
  fi
else
  echo "run: the development mail service is not built yet; the client has no service to talk to"
fi

exe=build/release/shell/velmora-mail
if [ ! -x "$exe" ]; then
  echo "run: the desktop shell is not built yet; the web client is in dist/ (serve it with 'npx vite preview')"
  [ -n "$service_pid" ] && wait "$service_pid"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display. Run it under a virtual one: xvfb-run -a dbus-run-session -- $exe"
  exit 1
fi
"$exe"
