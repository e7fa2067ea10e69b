#!/usr/bin/env bash
# Runs every fuzzer of a RUVELO_FUZZ build for a bounded time each, seeded from fuzz/corpus/<name>.
# Usage: tools/run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1 seconds=$2
cd "$(dirname "$0")/.."
shopt -s nullglob
for f in "$build"/bin/*_fuzzer; do
  name=$(basename "$f")
  work=$(mktemp -d)
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$work" "${seeds[@]}" \
    2>"$work.log" || { tail -50 "$work.log"; rm -rf "$work" "$work.log"; exit 1; }
  grep -E 'stat::number_of_executed_units' "$work.log" || true
  rm -rf "$work" "$work.log"
done
