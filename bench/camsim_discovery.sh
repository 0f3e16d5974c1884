#!/usr/bin/env bash
# Runs bench_camsim_discovery in a lab of 250 emulated cameras, with tftpd-hpa beside them on the
# camera side as the peer for the register read.
# Usage: bench/camsim_discovery.sh [build folder] [cameras]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
cameras="${2:-250}"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
printf '\022\064' >"$files/getreg?page=3;reg=122;"
chmod -R a+rX "$files"
exec "$here/scripts/lab" --camsim "$build/tools/camsim/camsim" --cameras "$cameras" \
    --set ip=10.1.0.1 --set mac=02:4b:56:10:00:01 --set reg.3.122=0x1234 -- bash -c '
    ip netns exec "$LAB_CAMERA_NS" in.tftpd -L -u root -a 10.99.0.2:6969 -s "$1" &
    tftpd=$!
    sleep 0.3
    status=0
    "$2" "$3" 10.1.0.1 10.99.0.2 || status=$?
    kill $tftpd 2>/dev/null || true
    wait $tftpd 2>/dev/null || true
    exit $status' bench "$files" "$build/bench/bench_camsim_discovery" "$cameras"
