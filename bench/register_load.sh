#!/usr/bin/env bash
# Runs bench_register_load inside a private network namespace (the cameras listen on 127.0.2.x:69).
# Usage: bench/register_load.sh [path to bench_register_load] [seconds per form]
# scripts/bench register_load builds the program with the release preset and runs it so.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/bench/bench_register_load}"
shift || true
exec "$here/scripts/netns-run" --keep "$(dirname "$binary")/.." "$binary" "$@"
