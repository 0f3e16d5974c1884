#!/usr/bin/env bash
# Runs bench_state_save inside a private network namespace (the camera listens on 127.0.1.3:69).
# Usage: bench/state_save.sh [path to bench_state_save] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/bench/bench_state_save}"
shift || true
exec "$here/scripts/netns-run" --keep "$(dirname "$binary")/.." "$binary" "$@"
