#!/usr/bin/env bash
# Starts the system services the tests use and prepares their fixed state. Idempotent.
#  - CUPS (cupsd) with a capture backend "rvcapture" that stores each raw job's bytes and title;
#  - a test certificate authority trusted by the system store, with a certificate for
#    localhost/127.0.0.1 and one for another name (HTTPS tests start their own nginx with them);
#  - a wine prefix for the Windows tests.
# Everything lives under RUVELO_TEST_ROOT (default /var/lib/ruvelo-test).
set -euo pipefail
root=${RUVELO_TEST_ROOT:-/var/lib/ruvelo-test}
mkdir -p "$root"

# --- CUPS -------------------------------------------------------------------------------------
install -m 0700 -o root -g root "$(dirname "$0")/cups-capture-backend.sh" /usr/lib/cups/backend/rvcapture
if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
  /usr/sbin/cupsd
  for _ in $(seq 1 100); do
    lpstat -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.1
  done
fi
lpstat -r | grep -q 'is running' || { echo "test-services: cupsd did not start" >&2; exit 1; }

# --- test PKI ---------------------------------------------------------------------------------
pki="$root/pki"
if [ ! -f "$pki/wronghost.crt" ]; then
  mkdir -p "$pki"
  (
    cd "$pki"
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Ruvelo Test CA" \
      -keyout ca.key -out ca.crt 2>/dev/null
    make_cert() {  # name subject-alt-names
      openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr" 2>/dev/null
      printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\n' "$2" > "$1.ext"
      openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 \
        -extfile "$1.ext" -out "$1.crt" 2>/dev/null
    }
    make_cert localhost "DNS:localhost,IP:127.0.0.1"
    make_cert wronghost "DNS:wrong.invalid"
  )
fi
if ! cmp -s "$pki/ca.crt" /usr/local/share/ca-certificates/ruvelo-test-ca.crt; then
  cp "$pki/ca.crt" /usr/local/share/ca-certificates/ruvelo-test-ca.crt
  update-ca-certificates >/dev/null 2>&1
fi

# --- wine -------------------------------------------------------------------------------------
export WINEPREFIX="$root/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "test-services: wine prefix was not created" >&2; exit 1; }
