#!/usr/bin/env bash
# Builds the service and runs it against the built-in demo platform with two virtual printers:
# tickets appear in ./demo-out (or the folder given) within a minute. Ctrl+C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DRUVELO_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target ruvelo-print
exec build/bin/ruvelo-print demo --out "${1:-demo-out}"
