#!/usr/bin/env bash
# TFTP throughput side by side on loopback against one tftpd-hpa: our client (bench_tftp, one transfer
# per process) beside curl and busybox tftp doing the same transfers, and a raw UDP ping-pong of the
# same datagrams and round trips as the lock-step limit. Every run is timed as a whole process; the
# table shows the median of RUNS runs (default 7) in milliseconds and the ratios ours/fastest peer and
# ours/limit.
#   bench/tftp.sh [build folder]     (default: build/; needs root for its private network namespace)
# Data hold no 0x0A or 0x0D bytes: our requests name the netascii mode, in which the server converts
# line ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ "${TAMVIK_NETNS:-}" != 1 ]; then
    [ "$(id -u)" = 0 ] || { echo "bench/tftp.sh: needs root for a private network namespace" >&2; exit 1; }
    # Server, peers and our client all run at one real-time priority (with TFTP_BENCH_RT=1), so that
    # a busy machine's other work does not decide the lock-step latencies.
    rt=()
    if [ "${TFTP_BENCH_RT:-0}" = 1 ] && command -v chrt >/dev/null 2>&1; then rt=(chrt -f 10); fi
    exec "${rt[@]}" "$root/scripts/netns-run" "$0" "$build"
fi
ours="$build/bench/bench_tftp"
[ -x "$ours" ] || { echo "bench/tftp.sh: build bench_tftp first ($ours)" >&2; exit 1; }
runs=${RUNS:-7}
port=6969
echoPort=7000
host=127.0.0.1

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/srv" "$work/local"
putSize=$((8 * 1024 * 1024))
getSize=$((4 * 1024 * 1024))
head -c "$putSize" /dev/urandom | tr '\n\r' 'AB' >"$work/local/put.bin"
head -c "$getSize" /dev/urandom | tr '\n\r' 'AB' >"$work/srv/get.bin"

in.tftpd -L -4 -a ":$port" -c -p -u root -s "$work/srv" &
pids+=($!)
"$ours" echo "$echoPort" &
pids+=($!)
sleep 0.3

# Runs a command once; prints its wall time in microseconds.
timed() {
    local t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || { echo "bench/tftp.sh: failed: $*" >&2; exit 1; }
    local t1=$EPOCHREALTIME
    echo $(((${t1/./} - ${t0/./})))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs the four commands of one transfer RUNS times, taking turns so that changes in the machine's
# load fall on all of them alike; @ in an argument becomes the run number. Sets the medians (in
# microseconds) o, c, b and l. Commands are given as strings of words without blanks inside.
measure() {
    local i so=() sc=() sb=() sl=()
    for i in $(seq 1 "$runs"); do
        so+=("$(timed ${1//@/$i})")
        sc+=("$(timed ${2//@/$i})")
        sb+=("$(timed ${3//@/$i})")
        sl+=("$(timed ${4//@/$i})")
    done
    o=$(printf '%s\n' "${so[@]}" | median)
    c=$(printf '%s\n' "${sc[@]}" | median)
    b=$(printf '%s\n' "${sb[@]}" | median)
    l=$(printf '%s\n' "${sl[@]}" | median)
}

report() {
    awk -v n="$1" -v o="$o" -v c="$c" -v b="$b" -v l="$l" 'BEGIN {
        f = c < b ? c : b
        printf "%-16s %9.1f %9.1f %9.1f %9.1f %12.2f %10.2f\n", n, o/1000, c/1000, b/1000, l/1000, o/f, o/l }'
}

check() { cmp -s "$1" "$2" || { echo "bench/tftp.sh: $3 transferred wrong bytes" >&2; exit 1; }; }

printf '%-16s %9s %9s %9s %9s %12s %10s\n' transfer ours curl busybox limit ours/fastest ours/limit
for bs in 1450 2904; do
    # Put of the 8 MiB stream.
    measure "$ours put $host $port $bs $work/local/put.bin ours$bs.@" \
        "curl -s --tftp-blksize $bs -T $work/local/put.bin tftp://$host:$port/curl$bs.@" \
        "busybox tftp -b $bs -p -l $work/local/put.bin -r bb$bs.@ $host $port" \
        "$ours ping $host $echoPort $((bs + 4)) $((putSize / bs + 1))"
    for who in ours curl bb; do check "$work/local/put.bin" "$work/srv/$who$bs.1" "$who"; done
    rm -f "$work"/srv/ours* "$work"/srv/curl* "$work"/srv/bb*
    report "put 8MiB/$bs"

    # Get of the 4 MiB file (a Get holds at most 4096 blocks).
    measure "$ours get $host $port $bs get.bin $work/local/ours.@ $((getSize + 65536))" \
        "curl -s --tftp-blksize $bs tftp://$host:$port/get.bin -o $work/local/curl.@" \
        "busybox tftp -b $bs -g -r get.bin -l $work/local/bb.@ $host $port" \
        "$ours ping $host $echoPort $((bs + 4)) $((getSize / bs + 1))"
    for who in ours curl bb; do check "$work/srv/get.bin" "$work/local/$who.1" "$who"; done
    rm -f "$work"/local/ours.* "$work"/local/curl.* "$work"/local/bb.*
    report "get 4MiB/$bs"
done
