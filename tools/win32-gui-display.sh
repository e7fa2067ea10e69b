#!/usr/bin/env bash
# Set-up and clean-up of the Windows window tests: an X display (Xvfb) and a wine prefix of their
# own, so a wine desktop started earlier without a display in the shared prefix cannot take them.
#   tools/win32-gui-display.sh start DISPLAY_NUMBER PREFIX
#   tools/win32-gui-display.sh stop DISPLAY_NUMBER PREFIX
# Xvfb is started only when nothing answers on the display yet, and stopped only by the run that
# started it (its pid is kept beside the prefix).
set -euo pipefail
action=$1 number=$2 prefix=$3
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" DISPLAY=:$number
pidfile=$prefix.xvfb.pid

case "$action" in
  start)
    if [ ! -S /tmp/.X11-unix/X$number ]; then
      Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
      echo $! > "$pidfile"
      for _ in $(seq 1 100); do
        [ -S /tmp/.X11-unix/X$number ] && break
        sleep 0.05
      done
    fi
    [ -S /tmp/.X11-unix/X$number ] || { echo "Xvfb :$number did not start" >&2; exit 1; }
    if [ ! -f "$prefix/system.reg" ]; then
      wine wineboot --init </dev/null >/dev/null 2>&1 || true
      wineserver -w || true
    fi
    [ -f "$prefix/system.reg" ] || { echo "wine prefix $prefix was not created" >&2; exit 1; }
    # Keep wine warm and its desktop on this display; detached, so no test's output pipe stays open.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ -f "$pidfile" ]; then
      kill "$(cat "$pidfile")" 2>/dev/null || true
      rm -f "$pidfile"
    fi
    ;;
  *) echo "usage: $0 start|stop DISPLAY_NUMBER PREFIX" >&2; exit 2 ;;
esac
