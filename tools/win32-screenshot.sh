#!/usr/bin/env bash
# Takes the picture of ruvelo-tray.exe's window (with its frame) on the demo platform under wine:
# a wine virtual desktop (which draws the frame) on a private Xvfb display, the window shown and an entry selected through
# the test driver, then ImageMagick's import.
#   tools/win32-screenshot.sh [BUILD_DIR] [OUTPUT.png]      (default build-win, docs/ruvelo-tray-windows.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
out=${2:-docs/ruvelo-tray-windows.png}
number=92
export WINEPREFIX=${RUVELO_SHOT_PREFIX:-/tmp/ruvelo-shot-wine} WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree=;mshtml=" DISPLAY=:$number
Xvfb ":$number" -screen 0 1280x720x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k >/dev/null 2>&1 || true; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -S /tmp/.X11-unix/X$number ] && break; sleep 0.05; done
[ -f "$WINEPREFIX/system.reg" ] || { wine wineboot --init >/dev/null 2>&1 || true; wineserver -w || true; }
# Every process of the prefix on one virtual desktop, so the driver finds the window there.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1120x560 /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w || true

driver() { wine "$build/bin/ruvelo-win-driver.exe" "$@"; }
wine "$build/bin/ruvelo-tray.exe" --demo </dev/null >/dev/null 2>&1 &
driver wait 60 >/dev/null
# The demo's first cycle prints its two orders three seconds after start; then the window is
# hidden (a successful start), so show it again as the tray's double click does.
for _ in $(seq 1 100); do
  driver text 100 | grep -q 'Pedidos na fila' && break
  sleep 0.2
done
driver show
driver select 107 1
driver click 108
driver mouse 1 1
sleep 1
import -window root -crop 1120x560+0+0 +repage "$out"
driver command 202
echo "$out"
