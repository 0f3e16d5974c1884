#!/usr/bin/env bash
# Runs bench_parameter_map inside a private network namespace (the camera listens on 127.0.1.1:69).
# Usage: bench/parameter_map.sh [path to bench_parameter_map] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/bench/bench_parameter_map}"
shift || true
exec "$here/scripts/netns-run" --keep "$(dirname "$binary")/.." "$binary" "$@"
