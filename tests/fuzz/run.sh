#!/bin/sh
# Builds the fuzz targets (clang-14, libFuzzer, address and undefined-behaviour checks) and
# runs one of them for a given time, at the lowest CPU priority.
#
#   tests/fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is script_text, compiled_code or code_stream. Run from anywhere; the build goes to
# build-fuzz/ in the repository (FUZZ_BUILD_DIR changes it). The corpus grows in
# BUILD/corpus-TARGET/, findings (crash-*, timeout-*, oom-*) go to BUILD/findings-TARGET/,
# and the log, ending with libFuzzer's run count, to BUILD/TARGET.log.
set -eu

if [ $# -lt 2 ]; then
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 1
fi
target=$1
seconds=$2
shift 2

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
export CCACHE_DIR=${CCACHE_DIR:-/work/ccache}

case $target in
    script_text | compiled_code | code_stream) ;;
    *) echo "unknown target $target (script_text, compiled_code or code_stream)" >&2; exit 1 ;;
esac

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DTARN_FUZZ=ON -DTARN_GUI=OFF
fi
nice -n 19 cmake --build "$build" -j2 --target "${target}_fuzzer"

corpus=$build/corpus-$target
findings=$build/findings-$target
seeds=$build/seeds-$target
mkdir -p "$corpus" "$findings" "$seeds"

# Seeds: the conformance scripts as text; compiled, they seed the compiled-code target.
case $target in
    script_text)
        cp "$root"/tests/scripts/*.pas "$seeds"/
        dirs="$seeds"
        max_len=8192 ;;
    compiled_code)
        nice -n 19 cmake --build "$build" -j2 --target tarnscript
        for f in "$root"/tests/scripts/*.pas; do
            "$build/src/cli/tarnscript" --quiet --save-code "$seeds/$(basename "$f" .pas).pcu" "$f" \
                >/dev/null 2>&1 </dev/null || true
        done
        dirs="$seeds $root/tests/fuzz/compiled_code_regressions"
        max_len=16384 ;;
    code_stream)
        dirs="$root/tests/fuzz/seeds $root/tests/fuzz/regressions"
        max_len=4096 ;;
esac

# The targets refuse AssignFile and Chdir; the run still has a folder of its own.
work=$build/work-$target
mkdir -p "$work"
cd "$work"
# shellcheck disable=SC2086
nice -n 19 "$build/tests/fuzz/${target}_fuzzer" "$corpus" $dirs \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
    -artifact_prefix="$findings/" -print_final_stats=1 "$@" 2>&1 | tee "$build/$target.log" | grep -E '^#|ERROR|SUMMARY|stat::' || true
