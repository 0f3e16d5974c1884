#!/usr/bin/env bash
# A 4 MiB TFTP Get into a GMemoryStream that starts empty and grows as the blocks arrive, beside the
# same Get into a stream given all its room up front, against tftpd-hpa on loopback. Each run is one
# whole bench_tftp process; the table shows the median of RUNS runs (default 5) in milliseconds.
#   bench/tftp_stream.sh [build folder]    (default: build/; needs root for its private network namespace)
# Data hold no 0x0A or 0x0D bytes: our requests name the netascii mode, in which the server converts
# line ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ "${TAMVIK_NETNS:-}" != 1 ]; then
    [ "$(id -u)" = 0 ] || { echo "bench/tftp_stream.sh: needs root for a private network namespace" >&2; exit 1; }
    exec "$root/scripts/netns-run" --keep "$build" "$0" "$build"
fi
ours="$build/bench/bench_tftp"
[ -x "$ours" ] || { echo "bench/tftp_stream.sh: build bench_tftp first ($ours)" >&2; exit 1; }
runs=${RUNS:-5}
port=6970
size=$((4 * 1024 * 1024))
work=$(mktemp -d)
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/srv"
head -c "$size" /dev/urandom | tr '\n\r' 'AB' >"$work/srv/get.bin"
in.tftpd -L -4 -a ":$port" -c -p -u root -s "$work/srv" &
server=$!
sleep 0.3

# Median wall time in milliseconds of RUNS runs of one Get; the extra arguments go to bench_tftp.
medianGet() {
    local bs=$1 i t0 t1 times=()
    shift
    for i in $(seq 1 "$runs"); do
        t0=$EPOCHREALTIME
        "$ours" get 127.0.0.1 "$port" "$bs" get.bin "$work/out" "$@"
        t1=$EPOCHREALTIME
        cmp -s "$work/srv/get.bin" "$work/out" || { echo "bench/tftp_stream.sh: wrong bytes" >&2; exit 1; }
        times+=($(((${t1/./} - ${t0/./}) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

printf '%-16s %12s %12s %8s\n' transfer growing presized ratio
for bs in 1450 2904; do
    g=$(medianGet "$bs")
    p=$(medianGet "$bs" $((size + 65536)))
    awk -v n="get 4MiB/$bs" -v g="$g" -v p="$p" 'BEGIN { printf "%-16s %12d %12d %8.2f\n", n, g, p, g / p }'
done
