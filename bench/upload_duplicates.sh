#!/usr/bin/env bash
# Runs bench_upload_duplicates inside a private network namespace (the camera listens on 127.0.1.5:69;
# nftables duplicates 5 % of the datagrams both ways).
# Usage: bench/upload_duplicates.sh [path to bench_upload_duplicates] [runs]   (needs root and nft)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/bench/bench_upload_duplicates}"
shift || true
command -v nft >/dev/null || { echo "upload_duplicates.sh: needs nft (apt-get install nftables)" >&2; exit 1; }
exec "$here/scripts/netns-run" --keep "$(dirname "$binary")/.." "$binary" "$@"
