#!/usr/bin/env bash
# Remakes the README's screenshot: the window under Xvfb with the demo device answering.
#   scripts/screenshot.sh [OUTPUT.png] [--lang en|zh]   (default: docs/images/tarnwick.png, Chinese)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/images/tarnwick.png}")
shift || true
lang=()
[ "${1:-}" = "--lang" ] && lang=(--lang "$2")
cd "$root"
scripts/setup-deps.sh
# TARN_SHOT_BUILD_DIR: an existing build to use as it is; else the Release build of run.sh.
build=${TARN_SHOT_BUILD_DIR:-}
if [ -z "$build" ]; then
  . scripts/release-build.sh
  release_build tarnwick tarnwick-demo-device
fi

dir=$(mktemp -d /tmp/tarnwick-shot.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
socat "pty,raw,echo=0,link=$dir/ttyDEMO0" "pty,raw,echo=0,link=$dir/device" & pids+=($!)
for _ in $(seq 100); do [ -e "$dir/device" ] && break; sleep 0.05; done
"$build/tools/demo-device/tarnwick-demo-device" "$dir/device" & pids+=($!)

# A private settings folder, so the shot does not depend on what this machine remembers.
mkdir -p "$dir/app"
cp "$build/src/app/tarnwick" "$dir/app/"
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1100x700x24" bash -c '
  "$1/app/tarnwick" --extra-port "$1/ttyDEMO0" "${@:3}" &
  app=$!
  for _ in $(seq 100); do
    win=$(xdotool search --name "Tarnwick" 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.1
  done
  sleep 2
  import -window root "$2"
  kill $app
' _ "$dir" "$out" "${lang[@]}"
echo "screenshot: $out"
