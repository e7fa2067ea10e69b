#!/usr/bin/env bash
# Builds and checks the packages of an already built tree.
#   tools/check-packages.sh deb BUILD_DIR    the .deb: its files, the systemd unit (systemd-analyze
#                                            verify) and the unit's command line run from the
#                                            unpacked package against the loopback platform
#   tools/check-packages.sh nsis BUILD_DIR   the Windows installer: silent install in a throwaway
#                                            wine prefix, programs, Start menu, Run key, uninstaller,
#                                            the installed ruvelo-print.exe --version, silent removal
set -euo pipefail
cd "$(dirname "$0")/.."
kind=$1
build=$(cd "$2" && pwd)
version=$(sed -n 's/^project(ruvelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d /tmp/ruvelo-package.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${WINEPREFIX:-}" ] && [ "$kind" = nsis ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-packages: $*" >&2; exit 1; }
need() { [ -e "$1" ] || fail "missing $1"; }
# Waits up to 20 s for a file to contain a text.
wait_for() {
  for _ in $(seq 200); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "no \"$2\" in $1: $(cat "$1" 2>/dev/null)"
}

case "$kind" in
  deb)
    (cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
    deb=$(ls "$work"/out/ruvelo_"$version"_*.deb)
    root=$work/root
    dpkg-deb -x "$deb" "$root"
    dpkg-deb -e "$deb" "$root/DEBIAN"
    for f in usr/bin/ruvelo-print usr/share/ruvelo/bell.wav usr/share/doc/ruvelo/README.md \
             usr/lib/systemd/system/ruvelo-print.service DEBIAN/postinst DEBIAN/prerm DEBIAN/postrm; do
      need "$root/$f"
    done
    [ -x "$root/DEBIAN/postinst" ] || fail "postinst is not executable"
    dpkg-deb -f "$deb" Depends | grep -q adduser || fail "Depends lacks adduser"
    if [ -x "$build/bin/ruvelo-tray" ]; then
      for f in usr/bin/ruvelo-tray usr/share/applications/ruvelo-tray.desktop \
               etc/xdg/autostart/ruvelo-tray.desktop; do need "$root/$f"; done
    fi
    unit=$root/usr/lib/systemd/system/ruvelo-print.service
    # verify wants ExecStart= to exist: a copy of the unit points at the unpacked program.
    sed "s|/usr/bin/ruvelo-print|$root/usr/bin/ruvelo-print|" "$unit" >"$work/ruvelo-print.service"
    SYSTEMD_LOG_LEVEL=warning systemd-analyze verify "$work/ruvelo-print.service" 2>&1 |
      tee "$work/verify.txt"
    [ ! -s "$work/verify.txt" ] || fail "systemd-analyze verify complained"
    for line in 'User=ruvelo' 'SupplementaryGroups=lp dialout' 'Restart=on-failure' \
                'ProtectSystem=strict' 'ReadWritePaths=/etc/ruvelo /var/log/ruvelo' 'NoNewPrivileges=yes'; do
      grep -qx "$line" "$unit" || fail "unit lacks $line"
    done

    # The unit's command line, its paths moved into the unpacked package.
    cmdline=$(sed -n 's/^ExecStart=//p' "$unit")
    cmdline=${cmdline//\/usr\/bin\//$root/usr/bin/}
    cmdline=${cmdline//\/etc\/ruvelo/$root/etc/ruvelo}
    cmdline=${cmdline//\/var\/log\/ruvelo/$root/var/log/ruvelo}
    mkdir -p "$root/etc/ruvelo" "$root/var/log/ruvelo"
    "$root/usr/bin/ruvelo-print" simulate --listen 127.0.0.1:0 --token pkg-token-0001 \
      >"$work/simulate.txt" 2>&1 &
    pids+=($!)
    wait_for "$work/simulate.txt" "http://127.0.0.1:"
    url=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/simulate.txt" | head -1)
    "$root/usr/bin/ruvelo-print" configure --token pkg-token-0001 --url "$url" \
      --config "$root/etc/ruvelo/ruvelo.ini" >/dev/null 2>&1
    # shellcheck disable=SC2086
    $cmdline >"$work/run.txt" 2>&1 &
    service=$!
    pids+=("$service")
    wait_for "$work/run.txt" "Serviço iniciado"
    "$root/usr/bin/ruvelo-print" status --config "$root/etc/ruvelo/ruvelo.ini" \
      --logs "$root/var/log/ruvelo" >/dev/null || fail "status did not find the running service"
    "$root/usr/bin/ruvelo-print" diagnose --config "$root/etc/ruvelo/ruvelo.ini" \
      --logs "$root/var/log/ruvelo" >"$work/diagnose.txt" || true
    grep -q "^Plataforma .*OK    HTTP 200" "$work/diagnose.txt" || fail "$(cat "$work/diagnose.txt")"
    kill -TERM "$service"
    wait "$service" || fail "the service did not end with status 0"
    ls "$root"/var/log/ruvelo/atividade-*.txt >/dev/null || fail "no activity log file"
    echo "deb ok: $(basename "$deb")"
    ;;
  nsis)
    (cd "$build" && cpack -G NSIS -B "$work/out" >/dev/null)
    setup=$work/out/ruvelo-setup-$version.exe
    need "$setup"
    export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
    wineboot --init >/dev/null 2>&1
    wine "$setup" /S >/dev/null 2>&1
    wineserver -w
    dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Ruvelo)
    for f in ruvelo-print.exe bell.wav README.md Uninstall.exe; do need "$dir/$f"; done
    ls "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Ruvelo/*.lnk \
      >/dev/null 2>&1 || fail "no Start-menu entries"
    if [ -e "$dir/ruvelo-tray.exe" ]; then
      wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Ruvelo 2>/dev/null |
        grep -qi 'ruvelo-tray.exe' || fail "no Run key for ruvelo-tray.exe"
    fi
    wine "$dir/ruvelo-print.exe" --version 2>/dev/null | grep -q "^ruvelo-print $version " ||
      fail "the installed ruvelo-print.exe --version failed"
    printf '[client]\r\ntoken=t\r\nurl=http://127.0.0.1:1\r\n' >"$dir/ruvelo.ini"
    wine "$dir/Uninstall.exe" /S >/dev/null 2>&1
    wineserver -w
    for _ in $(seq 100); do [ -e "$dir/ruvelo-print.exe" ] || break; sleep 0.1; done
    [ ! -e "$dir/ruvelo-print.exe" ] || fail "the uninstaller left ruvelo-print.exe"
    [ -e "$dir/ruvelo.ini" ] || fail "the uninstaller removed the settings unasked"
    echo "nsis ok: $(basename "$setup")"
    ;;
  *) echo "usage: tools/check-packages.sh deb|nsis BUILD_DIR" >&2; exit 2 ;;
esac
