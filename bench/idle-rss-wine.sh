#!/usr/bin/env bash
# Size of the Windows executable and its memory at rest under wine: `ruvelo-print.exe run` (the
# stripped copy, as the installers ship it) against the loopback platform simulator and a TCP
# virtual printer (both from the native build), until a cycle has printed and confirmed two orders
# and the service is idle between cycles. Memory is read twice: as Windows reports it
# (GetProcessMemoryInfo from a small probe built here with mingw-w64: private bytes, working set)
# and as Linux sees the wine process (/proc status), beside a program that only waits.
#   bash bench/idle-rss-wine.sh [WINDOWS_BUILD_DIR] [NATIVE_BUILD_DIR]   (build-win/, build/)
# It runs in a throwaway wine prefix of its own (made in the temporary folder, about 20 s), so
# that no other wine program is taken for the service; WINEPREFIX=DIR uses that prefix instead.
# A benchmark, not a test.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build-win}/bin/ruvelo-print.exe")
native=$(realpath "${2:-build}/bin/ruvelo-print")
[ -f "$exe" ] || { echo "idle-rss-wine: $exe not built" >&2; exit 1; }
[ -x "$native" ] || { echo "idle-rss-wine: $native not built (simulator)" >&2; exit 1; }
interval=2

dir=$(mktemp -d "${TMPDIR:-/tmp}/ruvelo-idle-rss-wine.XXXXXX")
own_prefix=""
cleanup() {
    local pid
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -z "$own_prefix" ] || wineserver -k 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
script=idle-rss-wine
source bench/service-helpers.sh

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$dir/wine"
    own_prefix=1
    wine wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true  # the registry files are written when the server ends
    [ -f "$WINEPREFIX/system.reg" ] || fail "could not make a wine prefix"
fi

# --- size ------------------------------------------------------------------------------------
x86_64-w64-mingw32-strip -o "$dir/stripped.exe" "$exe"
echo "ruvelo-print.exe: $(stat -c %s "$exe") bytes as built, $(stat -c %s "$dir/stripped.exe") bytes stripped"
x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { printf "%s ", $3 } END { print "" }' |
    sed 's/^/  imports: /'

# --- the probe: what Windows says about the process -------------------------------------------
cat >"$dir/probe.cpp" <<'EOF'
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD pid = 0;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, argv[1]) == 0) pid = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (pid == 0 || process == nullptr ||
        !GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        std::printf("no counters (pid %lu, error %lu)\n", pid, GetLastError());
        return 1;
    }
    std::printf("  private bytes (PrivateUsage): %zu kB\n", counters.PrivateUsage / 1024);
    std::printf("  working set: %zu kB (peak %zu kB)\n", counters.WorkingSetSize / 1024,
                counters.PeakWorkingSetSize / 1024);
    std::printf("  pagefile usage: %zu kB\n", counters.PagefileUsage / 1024);
    CloseHandle(process);
    return 0;
}
EOF
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -static -o "$dir/probe.exe" \
    "$dir/probe.cpp" -lpsapi
# The floor under wine: a program that only waits, built the same way (static, console).
printf '#include <windows.h>\nint main() { Sleep(60000); }\n' >"$dir/idle.cpp"
x86_64-w64-mingw32-g++-posix -O2 -static -o "$dir/idle.exe" "$dir/idle.cpp"

# Prints what Windows and Linux say about the process of the wine program named $1.
memory_of() {
    local pid="" candidate
    wine "$dir/probe.exe" "$1" | tr -d '\r'
    # The Linux side of the same process: wine's own loader and DLLs included.
    for candidate in $(pgrep -f "$1" || true); do
        tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            pid=$candidate
    done
    if [ -n "$pid" ]; then
        echo "  as Linux sees it (pid $pid):"
        grep -E '^(VmRSS|RssAnon|RssFile|VmHWM|Threads):' "/proc/$pid/status" | sed 's/^/    /'
    fi
}

wine "$dir/idle.exe" &
sleep 2
echo "a program that only waits, for comparison (wine's own share):"
memory_of idle.exe

# --- the service under wine ---------------------------------------------------------------------
start_platform "$native"
http POST /_control/orders '{"service_type_id":1}' >/dev/null
http POST /_control/orders '{"service_type_id":2}' >/dev/null

# The installers ship the program stripped (CPACK_STRIP_FILES), so that copy is the one measured:
# wine reads every section of an image into memory of its own, debug information included.
cp "$dir/stripped.exe" "$dir/ruvelo-print.exe"
wine "$dir/ruvelo-print.exe" run --config "$(winepath -w "$dir/ruvelo.ini")" --logs "$(winepath -w "$dir/logs")" \
    --interval "$interval" >"$dir/run.out" 2>"$dir/run.err" &
accepted() { http GET /_control/state | grep -q '"orders_accepted":2,'; }
wait_for accepted 60 || fail "the two orders were not printed and confirmed"
cycle_lines() { grep -c ' - Verificando pedidos' "$dir/run.out" || true; }
target=$(($(cycle_lines) + 1))
wait_for '[ "$(cycle_lines)" -ge '"$target"' ]' 30 || fail "the service stopped running cycles"
sleep $(awk -v i="$interval" 'BEGIN { print i / 2 }')

echo "at rest under wine after the printing cycle (cycle $(cycle_lines), interval ${interval} s):"
memory_of ruvelo-print.exe
