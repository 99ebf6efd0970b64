#!/usr/bin/env bash
# Round trip of tarnscript --port on a socat pty pair, side by side with the floor: a C
# responder that reverses each block with no script. The client writes a 64-byte block and
# waits for the 64-byte reversed reply, N times; each run reports the median and 99th
# percentile round trip and the replies per second. Runs alternate (floor, tarnscript, ...)
# so a change in the machine's load hits both sides alike.
#
#   bench/port/run_port_bench.sh
# Environment:
#   TARNSCRIPT   the runner (default: build-release/src/cli/tarnscript, built when missing)
#   REPLY        the reply script (default ../shared/bench/reply.pas beside the repository)
#   N            round trips per run (default 10000)
#   RUNS         runs of each side (default 3)
#   ARGS         extra arguments for tarnscript (default --quiet)
# Needs socat and a C compiler.
set -eu

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
n=${N:-10000}
runs=${RUNS:-3}
reply=${REPLY:-$repo/../shared/bench/reply.pas}
args=${ARGS:---quiet}
work=$(mktemp -d /tmp/tarn-port-bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -z "${TARNSCRIPT:-}" ]]; then
    TARNSCRIPT=$repo/build-release/src/cli/tarnscript
    if [[ ! -x "$TARNSCRIPT" ]]; then
        cmake -S "$repo" -B "$repo/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_GUI=OFF >/dev/null
        cmake --build "$repo/build-release" --target tarnscript >/dev/null
    fi
fi
[[ -f "$reply" ]] || { echo "run_port_bench: no reply script at $reply (set REPLY)" >&2; exit 2; }
cc -O2 -o "$work/reverse_floor" "$here/reverse_floor.c"
cc -O2 -o "$work/round_trip_client" "$here/round_trip_client.c"

# One run: a fresh pty pair, the responder on one end, the client on the other.
run_one() {
    local name=$1
    shift
    local dir=$work/$name.$RANDOM
    mkdir -p "$dir"
    socat "pty,raw,echo=0,link=$dir/a" "pty,raw,echo=0,link=$dir/b" &
    local socat_pid=$!
    pids+=("$socat_pid")
    for _ in $(seq 100); do [[ -e $dir/a && -e $dir/b ]] && break; sleep 0.05; done
    "$@" "$dir/a" > "$dir/responder.out" 2>&1 &
    local responder=$!
    pids+=("$responder")
    local line
    line=$("$work/round_trip_client" "$dir/b" "$n") || { echo "run_port_bench: $name failed" >&2; cat "$dir/responder.out" >&2; exit 1; }
    kill "$responder" 2>/dev/null || true
    wait "$responder" 2>/dev/null || true
    kill "$socat_pid" 2>/dev/null || true
    wait "$socat_pid" 2>/dev/null || true
    echo "$name $line"
}

tarn_responder() { "$TARNSCRIPT" $args "$reply" --port "$1"; }
floor_responder() { "$work/reverse_floor" "$1"; }

results=$work/results
: > "$results"
for r in $(seq "$runs"); do
    run_one floor floor_responder | tee -a "$results"
    run_one tarnscript tarn_responder | tee -a "$results"
done

# The median of each column over the runs, then the overhead of tarnscript over the floor.
awk -v n="$n" '
function median(a, k,   i, j, t) {
    for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return k % 2 ? a[(k+1)/2] : (a[k/2] + a[k/2+1]) / 2
}
{ k[$1]++; med[$1, k[$1]] = $2; p99[$1, k[$1]] = $3; rps[$1, k[$1]] = $4; wrong[$1] += $5 }
END {
    printf "\n%d round trips of 64 bytes per run, median over %d runs\n", n, k["floor"]
    printf "| Responder | Median round trip | 99th percentile | Replies/s | Wrong replies |\n|---|---|---|---|---|\n"
    split("floor tarnscript", names, " ")
    for (x = 1; x <= 2; x++) {
        s = names[x]
        for (i = 1; i <= k[s]; i++) { a[i] = med[s, i]; b[i] = p99[s, i]; c[i] = rps[s, i] }
        m[s] = median(a, k[s]); q[s] = median(b, k[s]); r[s] = median(c, k[s])
        printf "| %s | %.1f µs | %.1f µs | %.0f | %d |\n", s, m[s], q[s], r[s], wrong[s]
    }
    printf "\nOverhead of tarnscript over the floor: median %+.1f µs, p99 %+.1f µs\n", m["tarnscript"] - m["floor"], q["tarnscript"] - q["floor"]
}' "$results"
