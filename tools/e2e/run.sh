#!/usr/bin/env bash
# Runs only the end-to-end tests (label "e2e") of one build folder, default build/: starts the
# test services (CUPS) first, builds what the tests run, and shows the output of any failure.
#   bash tools/e2e/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
bash tools/test-services.sh
cmake --build "$build" -j2 --target ruvelo-print e2e_service_test e2e_commands_test
ctest --test-dir "$build" -L e2e -j2 --output-on-failure
