#!/usr/bin/env bash
# Sets up what is missing, builds Release and starts tarnwick; arguments go to tarnwick.
#   scripts/run.sh [--demo] [tarnwick arguments...]
# --demo also starts the demo device on a socat pty pair and lists its port in the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

demo=0
args=()
for a in "$@"; do
  if [ "$a" = "--demo" ]; then demo=1; else args+=("$a"); fi
done

# Without a screen Qt would only fail with a platform-plugin message; say what to do.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "run.sh: on a machine without a screen, run it inside a virtual one:" >&2
  echo "          xvfb-run -a -s \"-screen 0 1280x900x24\" scripts/run.sh $*" >&2
  exit 1
fi

scripts/setup-deps.sh

. scripts/release-build.sh
release_build tarnwick tarnwick-demo-device

app="$build/src/app/tarnwick"

if [ "$demo" = 1 ]; then
  dir=$(mktemp -d /tmp/tarnwick-demo.XXXXXX)
  pids=()
  cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
  }
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  socat "pty,raw,echo=0,link=$dir/ttyDEMO0" "pty,raw,echo=0,link=$dir/device" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "$dir/ttyDEMO0" ] && [ -e "$dir/device" ] && break
    sleep 0.05
  done
  if [ ! -e "$dir/device" ]; then
    echo "run.sh: socat did not create the demo pty pair" >&2
    exit 1
  fi
  "$build/tools/demo-device/tarnwick-demo-device" "$dir/device" &
  pids+=($!)
  echo "run.sh: demo device on $dir/ttyDEMO0 — choose it in 串口号, then 打开串口."
  "$app" --extra-port "$dir/ttyDEMO0" "${args[@]}"
else
  exec "$app" "${args[@]}"
fi
