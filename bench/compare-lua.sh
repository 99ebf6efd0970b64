#!/usr/bin/env bash
# Runs the whole-program benchmarks side by side with Lua 5.4 and LuaJIT's interpreter
# (luajit -joff) and prints, for each, the median wall times and the ratios ours / Lua and
# ours / LuaJIT, then the geometric means of the ratios, then the reply path twice: as the
# window runs it (the same source handed over for every block, so its compiled code is kept)
# against reply-hot.lua (loaded once, called per block), and recompiled for every block
# (--recompile) against reply.lua (loaded afresh per block).
#
# Runs alternate (ours, Lua, LuaJIT, ours, ...) so a change in the machine's load hits every
# side alike. Every run's value is checked against Lua's; a mismatch, a failure or a
# timeout is reported loudly and makes the script exit with status 1.
#
# Environment:
#   TARN_BENCH_DIR   the scripts (default: ../shared/bench beside the repository)
#   TARNSCRIPT       the runner (default: the first of build-release, build-perf, build)
#   RUNS             runs of each side per benchmark (default 5)
#   BENCHES          which benchmarks (default "fib loop reverse strings sieve")
#   REPLY_REPEAT     repetitions of the reply path (default 20000; 0 skips it)
#   BENCH_TIMEOUT    seconds allowed for one run of ours (default 120)
#   LUA              the Lua interpreter (default lua5.4)
#   LUAJIT           LuaJIT, run with -joff (default luajit; an empty value leaves it out)
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
bench_dir=${TARN_BENCH_DIR:-$repo/../shared/bench}
runs=${RUNS:-5}
read -ra benches <<< "${BENCHES:-fib loop reverse strings sieve}"
reply_repeat=${REPLY_REPEAT:-20000}
run_timeout=${BENCH_TIMEOUT:-120}
lua=${LUA:-lua5.4}
luajit=${LUAJIT-luajit}

if [[ -z "${TARNSCRIPT:-}" ]]; then
    for candidate in build-release build-perf build; do
        if [[ -x "$repo/$candidate/src/cli/tarnscript" ]]; then
            TARNSCRIPT=$repo/$candidate/src/cli/tarnscript
            break
        fi
    done
fi
if [[ -z "${TARNSCRIPT:-}" || ! -x "$TARNSCRIPT" ]]; then
    cat >&2 <<EOF
compare-lua: tarnscript not found${TARNSCRIPT:+ at $TARNSCRIPT}. Build it (a Release build, so the figures mean something):
  cmake -S $repo -B $repo/build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_GUI=OFF
  cmake --build $repo/build-release --target tarnscript
or point TARNSCRIPT at an existing binary.
EOF
    exit 2
fi
if ! command -v "$lua" > /dev/null; then
    echo "compare-lua: $lua not found (Debian package lua5.4), or set LUA" >&2
    exit 2
fi
if [[ -n "$luajit" ]] && ! command -v "$luajit" > /dev/null; then
    echo "compare-lua: $luajit not found (Debian package luajit), or set LUAJIT (empty to leave it out)" >&2
    exit 2
fi
if [[ ! -d "$bench_dir" ]]; then
    echo "compare-lua: no benchmark scripts at $bench_dir (set TARN_BENCH_DIR)" >&2
    exit 2
fi
bench_dir=$(cd "$bench_dir" && pwd)

failures=0
fail() {
    echo "compare-lua: FAIL: $*" >&2
    failures=$((failures + 1))
}

# Sets elapsed (seconds) and output; status is the command's exit status (124: timed out).
timed_run() {
    local start end
    start=$EPOCHREALTIME
    output=$("$@" 2> "$errfile")
    status=$?
    end=$EPOCHREALTIME
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) exit 1
        if (NR % 2) printf "%.4f", v[(NR + 1) / 2]
        else printf "%.4f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Our runner prints "Result: VALUE"; whitespace (the line breaks of a byte array's hex
# text) is folded so values compare as one line.
result_of() {
    printf '%s\n' "$1" | awk 'found { print; next } /^Result: / { found = 1; print substr($0, 9) }' |
        tr -s ' \r\n' '   ' | sed 's/^ *//; s/ *$//'
}

errfile=$(mktemp)
jitdir=$(mktemp -d)
trap 'rm -rf "$errfile" "$jitdir"' EXIT

echo "tarnscript: $TARNSCRIPT"
echo "lua:        $(command -v "$lua") ($("$lua" -v 2>&1 | head -n 1))"
[[ -n "$luajit" ]] && echo "luajit:     $(command -v "$luajit") -joff ($("$luajit" -v 2>&1 | head -n 1))"
echo "scripts:    $bench_dir"
echo "runs:       $runs of each side, alternating; load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo

# LuaJIT speaks Lua 5.1 plus its bit library: the one 5.4 operator the scripts use, &,
# becomes bit.band.
jit_script() {
    local file=$1
    if grep -q ' & ' "$file"; then
        sed -E 's/([A-Za-z0-9_]+) & ([A-Za-z0-9_]+)/bit.band(\1, \2)/g' "$file" > "$jitdir/$(basename "$file")"
        echo "$jitdir/$(basename "$file")"
    else
        echo "$file"
    fi
}

ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
geomean_of() { printf '%s\n' "$@" | awk '{ s += log($1) } END { printf "%.2f", exp(s / NR) }'; }

printf '%-10s %10s %10s %10s %9s %9s  %s\n' benchmark "ours (s)" "lua (s)" "jit (s)" "ours/lua" "ours/jit" value
ratios=()
jit_ratios=()
for name in "${benches[@]}"; do
    pas=$bench_dir/$name.pas
    luafile=$bench_dir/$name.lua
    if [[ ! -f "$pas" || ! -f "$luafile" ]]; then
        fail "$name: missing $pas or $luafile"
        continue
    fi
    jitfile=$(jit_script "$luafile")
    ours_times=()
    lua_times=()
    jit_times=()
    value=""
    broken=""
    for ((r = 1; r <= runs; r++)); do
        timed_run timeout "$run_timeout" "$TARNSCRIPT" --routine Bench --quiet "$pas"
        if ((status == 124)); then
            broken="timed out after ${run_timeout}s"
            break
        elif ((status != 0)); then
            broken="tarnscript exit $status: $(head -c 500 "$errfile") $(printf '%s' "$output" | head -c 500)"
            break
        fi
        ours_value=$(result_of "$output")
        ours_times+=("$elapsed")

        timed_run "$lua" -e "print(dofile('$luafile'))"
        if ((status != 0)); then
            broken="lua exit $status: $(head -c 500 "$errfile")"
            break
        fi
        lua_value=$(printf '%s' "$output" | tr -d '\r' | head -n 1)
        lua_times+=("$elapsed")

        if [[ -n "$luajit" ]]; then
            timed_run "$luajit" -joff -e "print(dofile('$jitfile'))"
            if ((status != 0)); then
                broken="luajit exit $status: $(head -c 500 "$errfile")"
                break
            fi
            jit_value=$(printf '%s' "$output" | tr -d '\r' | head -n 1)
            jit_times+=("$elapsed")
            if [[ "$jit_value" != "$lua_value" ]]; then
                broken="LuaJIT's $jit_value differs from Lua's $lua_value"
                break
            fi
        fi

        if [[ "$ours_value" != "$lua_value" ]]; then
            broken="Result $ours_value differs from Lua's $lua_value"
            break
        fi
        value=$ours_value
    done
    if [[ -n "$broken" ]]; then
        fail "$name: $broken"
        printf '%-10s %10s %10s %10s %9s %9s  %s\n' "$name" - - - FAILED - "$broken"
        continue
    fi
    ours_med=$(median "${ours_times[@]}")
    lua_med=$(median "${lua_times[@]}")
    ratio=$(ratio_of "$ours_med" "$lua_med")
    ratios+=("$ratio")
    jit_med=- jit_ratio=-
    if [[ -n "$luajit" ]]; then
        jit_med=$(median "${jit_times[@]}")
        jit_ratio=$(ratio_of "$ours_med" "$jit_med")
        jit_ratios+=("$jit_ratio")
    fi
    printf '%-10s %10s %10s %10s %9s %9s  %s\n' "$name" "$ours_med" "$lua_med" "$jit_med" "$ratio" "$jit_ratio" "$value"
done

if ((${#ratios[@]} > 0)); then
    count=${#benches[@]}
    line="geometric mean of the ratios: ours/lua $(geomean_of "${ratios[@]}")"
    ((${#jit_ratios[@]} > 0)) && line+=", ours/jit $(geomean_of "${jit_ratios[@]}")"
    ((${#ratios[@]} < count)) && line+=" (only ${#ratios[@]} of $count benchmarks completed)"
    echo "$line"
fi

# One reply-path comparison: ours with the given extra options against the given Lua
# script under lua (and LuaJIT when hot). Every result must be the block reversed and start
# with Lua's first byte.
reply_compare() {
    local label=$1 luascript=$2 with_jit=$3
    shift 3
    local ours_times=() lua_times=() jit_times=() broken="" r lua_first
    for ((r = 1; r <= runs; r++)); do
        timed_run timeout "$run_timeout" "$TARNSCRIPT" --repeat "$reply_repeat" "$@" --routine COM_Receive \
            --bytes "$hex" --quiet "$bench_dir/reply.pas"
        if ((status != 0)); then
            broken="tarnscript exit $status: $(head -c 500 "$errfile")"
            break
        fi
        ours_value=$(result_of "$output")
        ours_times+=("$elapsed")
        timed_run "$lua" "$bench_dir/$luascript" "$reply_repeat"
        if ((status != 0)); then
            broken="lua exit $status: $(head -c 500 "$errfile")"
            break
        fi
        lua_times+=("$elapsed")
        # Lua prints the first byte of the reply and the length of everything logged.
        lua_first=$(printf '%s' "$output" | awk '{ printf "%02X", $1 }')
        if [[ -n "$luajit" && "$with_jit" == 1 ]]; then
            timed_run "$luajit" -joff "$bench_dir/$luascript" "$reply_repeat"
            if ((status != 0)); then
                broken="luajit exit $status: $(head -c 500 "$errfile")"
                break
            fi
            jit_times+=("$elapsed")
        fi
        if [[ "$ours_value" != "$expected" ]]; then
            broken="Result '$ours_value' is not the block reversed"
            break
        fi
        if [[ "${ours_value%% *}" != "$lua_first" ]]; then
            broken="first byte ${ours_value%% *} differs from Lua's $lua_first"
            break
        fi
    done
    if [[ -n "$broken" ]]; then
        fail "reply ($label): $broken"
        echo "reply path, $label ($reply_repeat blocks): FAILED: $broken"
        return
    fi
    local ours_med lua_med line
    ours_med=$(median "${ours_times[@]}")
    lua_med=$(median "${lua_times[@]}")
    line="reply path, $label ($reply_repeat blocks): ours ${ours_med}s, $luascript ${lua_med}s, ratio $(ratio_of "$ours_med" "$lua_med")"
    if ((${#jit_times[@]} > 0)); then
        local jit_med
        jit_med=$(median "${jit_times[@]}")
        line+="; luajit -joff ${jit_med}s, ratio $(ratio_of "$ours_med" "$jit_med")"
    fi
    echo "$line"
}

if ((reply_repeat > 0)); then
    echo
    hex=$(for ((i = 0; i < 64; i++)); do printf '%02X ' "$i"; done)
    hex=${hex% }
    expected=$(for ((i = 63; i >= 0; i--)); do printf '%02X ' "$i"; done)
    expected=${expected% }
    reply_compare "source kept" reply-hot.lua 1
    reply_compare "recompiled per block" reply.lua 0 --recompile
fi

echo
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at end"
if ((failures > 0)); then
    echo "compare-lua: $failures benchmark(s) FAILED (see above)" >&2
    exit 1
fi
