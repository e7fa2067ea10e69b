#!/usr/bin/env bash
# Runs every fuzzer of a RUVELO_FUZZ build, one after the other, sharing a time budget equally.
# Each starts from its committed corpus fuzz/corpus/<name> (replayed first, so every input kept
# there from an earlier finding is checked again) and writes what it discovers to a scratch folder,
# never to the repository. A crash, leak, sanitizer report or time-out fails the run and leaves the
# input in BUILD_DIR/fuzz-artifacts/.
# Usage: tools/run-fuzzers.sh BUILD_DIR TOTAL_SECONDS
#
# Refreshing a corpus after a longer run (keeps the named seeds, adds only inputs with new
# coverage):  BUILD_DIR/bin/<name> -merge=1 fuzz/corpus/<name> <folder of the longer run>
set -euo pipefail
build=$1 total=$2
cd "$(dirname "$0")/.."
shopt -s nullglob
fuzzers=("$build"/bin/*_fuzzer)
[ ${#fuzzers[@]} -gt 0 ] || { echo "run-fuzzers.sh: no fuzzer in $build/bin" >&2; exit 1; }
seconds=$((total / ${#fuzzers[@]}))
[ "$seconds" -ge 10 ] || seconds=10
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  work=$(mktemp -d)
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  if ! "$f" -max_total_time="$seconds" -max_len=65536 -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$work" "${seeds[@]}" 2>"$work.log"; then
    tail -50 "$work.log"
    echo "run-fuzzers.sh: $name failed; input kept in $artifacts/" >&2
    rm -rf "$work" "$work.log"
    exit 1
  fi
  grep -E '^#[0-9]+ +DONE' "$work.log" | tail -1 || true
  rm -rf "$work" "$work.log"
done
