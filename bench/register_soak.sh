#!/usr/bin/env bash
# Register reads through 5 % loss and 5 % duplication (nftables rules in a private network
# namespace), with the client set up as the window sets it and with its defaults; prints the wrong
# values, which must be 0, and the failures, which are allowed.
# Usage: bench/register_soak.sh [path to bench_register_soak] [reads]   (needs root)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/bench/bench_register_soak}"
reads="${2:-3000}"
command -v nft >/dev/null || { echo "register_soak.sh: needs nft (apt-get install nftables)" >&2; exit 1; }
status=0
for fault in loss dup; do
    for setup in window default; do
        "$here/scripts/netns-run" --keep "$(dirname "$binary")/.." "$binary" "$fault" 5 "$reads" "$setup" || status=1
    done
done
exit $status
