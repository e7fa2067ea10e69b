#!/usr/bin/env bash
# Installs what is missing, starts the test services, then builds and tests every configuration:
#   build/       g++ with -Werror: the whole suite (the Qt window's tests on their own Xvfb), the
#                .deb package checked, and a smoke run of the benchmarks
#   build-asan/  clang with AddressSanitizer + UBSan: the whole suite, then the fuzzers, which share
#                RUVELO_FUZZ_SECONDS (default 270) equally
#   build-win/   mingw-w64 cross build (static .exe): the toolkit-free libraries' tests under wine,
#                and the Windows installer installed and removed in a throwaway wine prefix
# Usage: tools/test.sh [native|asan|windows|format]...   (no argument: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/test-services.sh

jobs=$(nproc)
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(format native asan windows)
export CTEST_OUTPUT_ON_FAILURE=1
fuzz_seconds=${RUVELO_FUZZ_SECONDS:-270}

for step in "${steps[@]}"; do
  echo "=== $step ==="
  case "$step" in
    format)
      files=$(git ls-files -- '*.cpp' '*.h')
      [ -z "$files" ] || clang-format --dry-run --Werror $files
      ;;
    native)
      cmake -S . -B build -G Ninja -DRUVELO_WERROR=ON -DRUVELO_BUILD_GUI=ON
      cmake --build build -j"$jobs"
      ctest --test-dir build -j"$jobs" --timeout 600
      bash tools/check-packages.sh deb build
      for b in build/bin/*_bench; do
        [ -x "$b" ] && "$b" --benchmark_min_time=0.01 >/dev/null
      done
      ;;
    asan)
      # The Qt window is left out here: Qt, xcb and fontconfig are not instrumented and keep
      # allocations for the life of the process that LeakSanitizer reports as leaks. Its
      # toolkit-free core (ruvelo::gui, gui_core_test) is built and tested here all the same.
      cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DRUVELO_SANITIZE="address;undefined" -DRUVELO_FUZZ=ON -DRUVELO_BUILD_BENCH=OFF \
        -DRUVELO_BUILD_GUI=OFF
      cmake --build build-asan -j"$jobs"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan -j"$jobs" --timeout 900
      bash tools/run-fuzzers.sh build-asan "$fuzz_seconds"
      ;;
    windows)
      export WINEPREFIX=${RUVELO_TEST_ROOT:-/var/lib/ruvelo-test}/wine WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree=;mshtml="
      # Keep wine warm (0.2 s a process instead of 1.4 s) and start its services here, detached:
      # started from inside ctest they would hold the test's output pipe open and time it out.
      wineserver -p </dev/null >/dev/null 2>&1 || true
      wine cmd /c exit </dev/null >/dev/null 2>&1 || true
      cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
        -DRUVELO_BUILD_BENCH=OFF
      cmake --build build-win -j"$jobs"
      ctest --test-dir build-win -j"$jobs" --timeout 600
      bash tools/check-packages.sh nsis build-win
      ;;
    *) echo "tools/test.sh: unknown step $step" >&2; exit 2 ;;
  esac
done
echo "=== all green ==="
