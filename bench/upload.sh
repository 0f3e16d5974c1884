#!/usr/bin/env bash
# Runs bench_upload inside a private network namespace (the camera listens on 127.0.1.2:69).
# Usage: bench/upload.sh [path to bench_upload] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/bench/bench_upload}"
shift || true
exec "$here/scripts/netns-run" --keep "$(dirname "$binary")/.." "$binary" "$@"
