#!/usr/bin/env bash
# TFTP throughput side by side on loopback, against one tftpd-hpa and against the camera emulator
# (camsim): our client (bench_tftp, one transfer per process) beside curl and busybox tftp doing the
# same transfers, and a raw UDP ping-pong of the same datagrams and round trips as the lock-step
# limit. Every run is timed as a whole process: its wall time, and the CPU time (user + system) that
# the client process used, apart from the server's. The table shows the medians of RUNS runs
# (default 15) in milliseconds and the ratios ours/fastest peer (wall and CPU) and ours/limit, every
# ratio from this one run; the commands take turns, each run in another order, so that changes in
# the machine's load fall on all of them alike. Server, clients and ping-pong all run on the CPUs in
# CPUS (default 6,7; empty: no pinning) with taskset, which steadies the lock-step latencies.
#   bench/tftp.sh [build folder]     (default: build/; needs root for its private network namespace)
# Against the emulator the Put writes "j_set" and the Get reads a picture ("image?") of about 4 MB;
# CAMSIM names another emulator program than the build folder's, and TFTP_CLIENT another program
# for our transfers than the build folder's bench_tftp (one built from an earlier commit, say, to set
# clients of two builds side by side against the same servers in the same minutes; the ping-pong
# stays the build folder's). Data hold no 0x0A or 0x0D bytes: our requests name the netascii mode, in
# which tftpd-hpa converts line ends.
# That conversion is work that only our transfers cost the server: tftpd-hpa moves a netascii file one
# byte at a time through its conversion, and an octet file (what curl and busybox ask for) in blocks,
# so each of our tftpd rows carries server time that the peers' rows do not (an eighth to a third of
# the row's time when server and client share one CPU, CPUS=6, the larger share at 2904-byte blocks,
# measured beside a build of our client changed to name octet). No peer here can ask tftpd-hpa for
# netascii with a block size (busybox sends octet only, and tftpd-hpa refuses curl's transfer-size
# option in netascii), so the rows stay as they are. The emulator serves both modes alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ "${TAMVIK_NETNS:-}" != 1 ]; then
    [ "$(id -u)" = 0 ] || { echo "bench/tftp.sh: needs root for a private network namespace" >&2; exit 1; }
    # With TFTP_BENCH_RT=1 everything runs at one real-time priority, so that a busy machine's other
    # work does not decide the lock-step latencies.
    rt=()
    if [ "${TFTP_BENCH_RT:-0}" = 1 ] && command -v chrt >/dev/null 2>&1; then rt=(chrt -f 10); fi
    exec "${rt[@]}" "$root/scripts/netns-run" --keep "$build" "$0" "$build"
fi
tool="$build/bench/bench_tftp"
ours="${TFTP_CLIENT:-$tool}"
camsim="${CAMSIM:-$build/tools/camsim/camsim}"
[ -x "$tool" ] || { echo "bench/tftp.sh: build bench_tftp first ($tool)" >&2; exit 1; }
[ -x "$ours" ] || { echo "bench/tftp.sh: no client program $ours" >&2; exit 1; }
[ -x "$camsim" ] || { echo "bench/tftp.sh: build camsim first ($camsim)" >&2; exit 1; }
runs=${RUNS:-15}
cpus=${CPUS-6,7}
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
port=6969
echoPort=7000
host=127.0.0.1
camera=127.0.0.2

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/srv" "$work/local"
putSize=$((8 * 1024 * 1024))
getSize=$((4 * 1024 * 1024))
head -c "$putSize" /dev/urandom | tr '\n\r' 'AB' >"$work/local/put.bin"
head -c "$getSize" /dev/urandom | tr '\n\r' 'AB' >"$work/srv/get.bin"

"${pin[@]}" in.tftpd -L -4 -a ":$port" -c -p -u root -s "$work/srv" &
pids+=($!)
"${pin[@]}" "$tool" echo "$echoPort" &
pids+=($!)
# One camera whose picture of 4800 x 3600 at quality 100 is a reply of about 4 MB.
"${pin[@]}" "$camsim" --cameras 1 --set ip=$camera --set sensor=4800x3600 --set window=0,0,4800,3600 \
    --set quality=100 --emulator discovery_bind=none >"$work/camsim.log" &
pids+=($!)
for _ in $(seq 1 100); do grep -q ready "$work/camsim.log" && break; sleep 0.05; done
sleep 0.2

# Runs a command once; prints its wall time and its CPU time (user + system) in microseconds.
timed() {
    local TIMEFORMAT='%3R %3U %3S' t
    t=$({ time "${pin[@]}" "$@" >/dev/null 2>&1; } 2>&1) || { echo "bench/tftp.sh: failed: $*" >&2; exit 1; }
    awk -v t="$t" 'BEGIN { split(t, f, " "); printf "%d %d\n", f[1] * 1e6, (f[2] + f[3]) * 1e6 }'
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs the four commands of one transfer RUNS times, taking turns in an order that changes from
# run to run; @ in an argument becomes the run number. Sets the wall medians (microseconds) o, c, b
# and l and the CPU medians oc, cc and bc. Commands are strings of words without blanks inside.
measure() {
    local -
    set -f # names such as "image?" are no patterns
    local i k n cmds=("$1" "$2" "$3" "$4") wall=("" "" "" "") cpu=("" "" "" "")
    for i in $(seq 1 "$runs"); do
        for k in 0 1 2 3; do
            n=$(((k + i) % 4))
            read -r w u <<<"$(timed ${cmds[n]//@/$i})"
            wall[n]+="$w "
            cpu[n]+="$u "
        done
    done
    o=$(printf '%s\n' ${wall[0]} | median)
    c=$(printf '%s\n' ${wall[1]} | median)
    b=$(printf '%s\n' ${wall[2]} | median)
    l=$(printf '%s\n' ${wall[3]} | median)
    oc=$(printf '%s\n' ${cpu[0]} | median)
    cc=$(printf '%s\n' ${cpu[1]} | median)
    bc=$(printf '%s\n' ${cpu[2]} | median)
}

report() {
    awk -v n="$1" -v o="$o" -v c="$c" -v b="$b" -v l="$l" -v oc="$oc" -v cc="$cc" -v bc="$bc" 'BEGIN {
        f = c < b ? c : b; fc = cc < bc ? cc : bc; if (fc < 1) fc = 1
        printf "%-22s %8.1f %8.1f %8.1f %8.1f %8.2f %8.2f %8.1f %8.1f %8.1f %8.2f\n", n, o/1000, c/1000,
            b/1000, l/1000, o/f, o/l, oc/1000, cc/1000, bc/1000, oc/fc }'
}

check() { cmp -s "$1" "$2" || { echo "bench/tftp.sh: $3 transferred wrong bytes" >&2; exit 1; }; }

# One Put row: the 8 MiB stream to server $2 port $3 at block size $5. With a folder $6, each client
# writes under its own name ending in $4 (@ becomes the run number) and the first run's files are
# checked there; without, every client writes under the name $4.
putRow() {
    local title=$1 server=$2 srvPort=$3 name=$4 bs=$5 folder=${6:-} o=$4 c=$4 b=$4
    [ -z "$folder" ] || { o=ours$name; c=curl$name; b=bb$name; }
    measure "$ours put $server $srvPort $bs $work/local/put.bin $o" \
        "curl -s --tftp-blksize $bs -T $work/local/put.bin tftp://$server:$srvPort/$c" \
        "busybox tftp -b $bs -p -l $work/local/put.bin -r $b $server $srvPort" \
        "$tool ping $host $echoPort $((bs + 4)) $((putSize / bs + 1))"
    if [ -n "$folder" ]; then
        for who in ours curl bb; do check "$work/local/put.bin" "$folder/$who${name//@/1}" "$who"; done
        rm -f "$folder"/ours* "$folder"/curl* "$folder"/bb*
    fi
    report "$title"
}

# One Get row: file $4 (URL-encoded for curl: $5) from server $2 port $3 at block size $6, checked
# against the copy $7.
getRow() {
    local title=$1 server=$2 srvPort=$3 remote=$4 url=$5 bs=$6 expected=$7 size
    size=$(stat -c %s "$expected")
    measure "$ours get $server $srvPort $bs $remote $work/local/ours.@" \
        "curl -s --tftp-blksize $bs tftp://$server:$srvPort/$url -o $work/local/curl.@" \
        "busybox tftp -b $bs -g -r $remote -l $work/local/bb.@ $server $srvPort" \
        "$tool ping $host $echoPort 4 $((size / bs + 1)) $((bs + 4))"
    for who in ours curl bb; do check "$expected" "$work/local/$who.1" "$who"; done
    rm -f "$work"/local/ours.* "$work"/local/curl.* "$work"/local/bb.*
    report "$title"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs, cpus: ${cpus:-any}, ours: $ours, camsim: $camsim"
printf '%-22s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n' transfer ours curl busybox limit 'o/fast' \
    'o/limit' 'ours cpu' 'curl cpu' 'bb cpu' 'cpu o/f'
for bs in 1450 2904; do
    # tftpd-hpa: Put of the 8 MiB stream, Get of the 4 MiB file (a Get holds at most 4096 blocks).
    putRow "tftpd put 8MiB/$bs" $host $port "$bs.@" "$bs" "$work/srv"
    getRow "tftpd get 4MiB/$bs" $host $port get.bin get.bin "$bs" "$work/srv/get.bin"
done
for bs in 1450 2904; do
    # The emulator: the firmware upload and a picture (the reply depends on the block size).
    putRow "camsim put 8MiB/$bs" $camera 69 j_set "$bs"
    busybox tftp -b "$bs" -g -r 'image?' -l "$work/picture" $camera >/dev/null 2>&1
    getRow "camsim get $(($(stat -c %s "$work/picture") / 1000))kB/$bs" $camera 69 'image?' image%3F "$bs" \
        "$work/picture"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
