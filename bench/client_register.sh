#!/usr/bin/env bash
# Runs bench_client_register inside a private network namespace (the camera listens on 127.0.1.1:69).
# Usage: bench/client_register.sh [path to bench_client_register] [runs]
# scripts/bench client_register builds the program with the release preset and runs it so.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/bench/bench_client_register}"
shift || true
exec "$here/scripts/netns-run" --keep "$(dirname "$binary")/.." "$binary" "$@"
