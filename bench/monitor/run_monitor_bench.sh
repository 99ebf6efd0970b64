#!/bin/sh
# The receive monitor under a real stream, Tarnwick and CuteCom side by side.
#   bench/monitor/run_monitor_bench.sh [MB]        (default 50)
# Needs: socat, Xvfb, xdotool, cutecom (apt-get install cutecom), a C compiler.
# Builds into build-bench-monitor next to the sources.
set -eu
MB=${1:-50}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench-monitor}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_GUI=ON -DTARN_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" --target bench_monitor_stream -j2 >/dev/null
cc -shared -fPIC -O2 -o "$BUILD/pty_modem_shim.so" "$ROOT/bench/monitor/pty_modem_shim.c" -ldl

DISPLAY_NUM=:97
Xvfb $DISPLAY_NUM -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
sleep 1

echo "# Tarnwick, offscreen platform"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/monitor/bench_monitor_stream" --mb "$MB" 2>/dev/null
echo "# Tarnwick, X server (Xvfb)"
QT_QPA_PLATFORM=xcb DISPLAY=$DISPLAY_NUM "$BUILD/bench/monitor/bench_monitor_stream" --mb "$MB" 2>/dev/null
echo "# CuteCom, X server (Xvfb), hex output"
DISPLAY=$DISPLAY_NUM python3 "$ROOT/bench/monitor/cutecom_stream.py" --mb "$MB" --shim "$BUILD/pty_modem_shim.so"
