#!/usr/bin/env bash
# Memory at rest and start-up time of the headless service, measured on the real program:
# `ruvelo-print run` against the loopback platform simulator and a TCP virtual printer, all in a
# temporary folder. It waits until a cycle has printed and confirmed two orders, lets the service
# go idle between cycles and prints what /proc says about it (status and smaps_rollup, the largest
# mappings), then a few cycles later again (a growing figure is a leak). Start-up is timed from the
# launch of the process to the "Serviço iniciado" line on its standard output, over several runs.
#   bash bench/idle-rss.sh [BUILD_DIR]        (default build/; needs ruvelo-print, nothing else)
# Environment: RUNS (start-up runs, default 15), CYCLES (cycles between the two samples, default 3).
# A benchmark, not a test: it never fails on a figure, only when the service does not work.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$(realpath "$build/bin/ruvelo-print")
runs=${RUNS:-15}
cycles=${CYCLES:-3}
interval=2
[ -x "$bin" ] || { echo "idle-rss: $bin not built" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/ruvelo-idle-rss.XXXXXX")
cleanup() {
    local pid
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

script=idle-rss
source bench/service-helpers.sh

start_platform "$bin"

echo "ruvelo-print: $bin"
echo

# --- start-up: launch to "Serviço iniciado", the service's own first cycle far away -----------
times=()
for ((i = 0; i < runs; i++)); do
    rm -f "$dir/fifo"
    mkfifo "$dir/fifo"
    start=$EPOCHREALTIME
    "$bin" run --config "$dir/ruvelo.ini" --logs "$dir/logs-start" --interval 3600 \
        >"$dir/fifo" 2>"$dir/start.err" &
    pid=$!
    started=""
    while IFS= read -r line; do
        if [[ $line == *" - Serviço iniciado" ]]; then
            started=$EPOCHREALTIME
            break
        fi
    done <"$dir/fifo"
    if [ -n "$started" ] && [ "$i" -eq 0 ]; then
        after_start=$(grep -E '^(VmRSS|RssAnon|RssFile|Threads):' "/proc/$pid/status" |
            awk '{ printf "%s %s %s  ", $1, $2, $3 }')
        # Minor page faults so far: the loading of the program and its libraries, mostly. A
        # steadier measure of start-up work than the time on a busy machine.
        after_start+="minor faults: $(awk '{ print $10 }' "/proc/$pid/stat")"
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    [ -n "$started" ] || fail "no \"Serviço iniciado\" line (run $((i + 1)))"
    times+=("$(awk -v a="$start" -v b="$started" 'BEGIN { printf "%.2f", (b - a) * 1000 }')")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
printf 'start-up to "Serviço iniciado" over %d runs: min %s ms, median %s ms, max %s ms\n' \
    "$runs" "$(head -1 <<<"$sorted")" "$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")" \
    "$(tail -1 <<<"$sorted")"
echo "right after start-up, before the first cycle: $after_start"
echo

# --- at rest between cycles ----------------------------------------------------------------------
http POST /_control/orders '{"service_type_id":1}' >/dev/null
http POST /_control/orders '{"service_type_id":2}' >/dev/null
"$bin" run --config "$dir/ruvelo.ini" --logs "$dir/logs" --interval "$interval" \
    >"$dir/run.out" 2>"$dir/run.err" &
pid=$!

accepted() { http GET /_control/state | grep -q '"orders_accepted":2,'; }
wait_for accepted 30 || fail "the two orders were not printed and confirmed"

cycle_lines() { grep -c ' - Verificando pedidos$' "$dir/run.out" || true; }
# Idle: the cycle after the one that printed has ended, and the next is a second away.
wait_for_cycles() {
    local target=$(($(cycle_lines) + $1))
    wait_for '[ "$(cycle_lines)" -ge '"$target"' ]' $((interval * $1 + 30)) ||
        fail "the service stopped running cycles"
    sleep $(awk -v i="$interval" 'BEGIN { print i / 2 }')
}

report() {
    echo "$1"
    grep -E '^(VmRSS|RssAnon|RssFile|RssShmem|VmHWM|VmData|VmStk|Threads):' "/proc/$pid/status" |
        sed 's/^/  /'
    echo "  smaps_rollup: $(grep -E '^(Pss|Private_Clean|Private_Dirty|Shared_Clean|Shared_Dirty|Anonymous):' \
        "/proc/$pid/smaps_rollup" | awk '{ printf "%s %s kB  ", $1, $2 }')"
}

wait_for_cycles 1
report "at rest after the printing cycle (cycle $(cycle_lines), interval ${interval} s):"
echo "  largest mappings (Rss kB):"
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 == "" ? "[anonymous]" : $6 }
     /^Rss:/ { rss[name] += $2 }
     END { for (n in rss) if (rss[n] > 0) printf "%8d  %s\n", rss[n], n }' "/proc/$pid/smaps" |
    sort -rn | head -12 | sed 's/^/  /'
echo
wait_for_cycles "$cycles"
report "at rest $cycles cycles later (cycle $(cycle_lines)):"

kill -TERM "$pid"
wait "$pid" || fail "the service did not end cleanly"
