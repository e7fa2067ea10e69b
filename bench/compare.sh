#!/usr/bin/env bash
# Builds the reference ticket (bench/reference-ticket.txt) through node-thermal-printer and
# @point-of-sale/receipt-printer-encoder and through our own engine in one run, and prints µs per
# ticket, bytes per ticket and how many times our time each library takes.
#   bench/compare.sh [BUILD_DIR]        (default: build; needs bin/render_bench and bin/ruvelo-print)
#   RUVELO_PEER_ITERATIONS=N            timed tickets per library (default 2000, after 500 warm-up)
#   RUVELO_BENCH_CPU=N                  the core every timed run is pinned to (default 0; "" for none):
#                                       on a shared virtual machine the cores may differ in speed
# Every figure is the median of 5 rounds (render_bench: 5 repetitions), as the machine may be busy.
# The libraries are installed from the npm registry into a scratch folder that is removed on exit:
# nothing lands in the repository. A benchmark, not a test: CI does not run it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
iterations=${RUVELO_PEER_ITERATIONS:-2000}
ticket=$root/bench/reference-ticket.txt

fail() { echo "compare.sh: $*" >&2; exit 1; }

cpu=${RUVELO_BENCH_CPU-0}
pin=()
if [ -n "$cpu" ] && command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi

for tool in node npm; do
  command -v "$tool" >/dev/null || fail "$tool not found; install Debian's nodejs and npm packages"
done
for exe in render_bench ruvelo-print; do
  [ -x "$build/bin/$exe" ] || fail "$build/bin/$exe not found; build it first (cmake --build $build --target $exe)"
done
[ -f "$ticket" ] || fail "$ticket not found"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root"/bench/peers/package.json "$root"/bench/peers/*.js "$scratch"/

node "$scratch/check-ticket.js" "$ticket" || fail "bench/peers/ticket.js differs from $ticket; update it"

echo "installing the libraries in $scratch ..."
if ! (cd "$scratch" && npm install --no-audit --no-fund --no-package-lock --ignore-scripts \
      --fetch-retries=1 --fetch-timeout=60000 --loglevel=error) >"$scratch/npm.log" 2>&1; then
  tail -n 20 "$scratch/npm.log" >&2
  fail "npm install failed (is the npm registry reachable?)"
fi

benchmark=BM_RenderReferenceTicket
benchmarks=$("$build/bin/render_bench" --benchmark_list_tests) || fail "render_bench failed"
if ! grep -qx "$benchmark" <<<"$benchmarks"; then
  benchmark=BM_RenderTicket
fi

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
echo "node $(node --version), $iterations timed tickets per library in 5 rounds;" \
  "our build: ${build_type:-unknown type}; medians; load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "${pin[*]:-not pinned}"
for script in node-thermal-printer receipt-printer-encoder; do
  (cd "$scratch" && "${pin[@]}" node "$script.js" --iterations "$iterations") >>"$scratch/peers.jsonl" ||
    fail "$script.js failed"
done
"${pin[@]}" "$build/bin/render_bench" --benchmark_filter="^$benchmark\$" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$scratch/render.json" ||
  fail "render_bench failed"
our_bytes=$("$build/bin/ruvelo-print" render --encoding cp1252 "$ticket" | wc -c) ||
  fail "ruvelo-print render failed"

echo
node "$scratch/report.js" "$scratch/render.json" "$scratch/peers.jsonl" "$our_bytes" "$benchmark"
