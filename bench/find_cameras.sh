#!/usr/bin/env bash
# Runs bench_find_cameras on the tool side of a lab of emulated cameras (100 unless given).
# Usage: bench/find_cameras.sh [build folder] [cameras] [rounds] [time-out ms]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
cameras="${2:-100}"
rounds="${3:-7}"
timeout=("${@:4:1}") # the window's time-out field, when given
exec "$here/scripts/lab" --camsim "$build/tools/camsim/camsim" --cameras "$cameras" \
    --set ip=10.99.1.1 --set mac=02:4b:56:20:00:01 -- \
    "$build/bench/bench_find_cameras" "$rounds" "$cameras" "${timeout[@]}"
