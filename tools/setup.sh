#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the services they start need.
# Idempotent: a second run installs nothing and takes a second or two.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # libraries
  nlohmann-json3-dev libcurl4-openssl-dev zlib1g-dev libcups2-dev libasio-dev libstb-dev
  libcanberra-dev libcpp-httplib-dev libssl-dev libzint-dev fonts-dejavu-core
  # services and tools the tests start
  cups cups-bsd cups-client socat nginx-light openssl ca-certificates xxd python3 procps zbar-tools
  # the Qt window and its tests on a virtual X display with a notification area
  qt6-base-dev xvfb xauth trayer imagemagick x11-utils
  # Windows cross build and its test runner
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine
  # the Windows window under wine: a virtual X display, and screenshots
  xvfb imagemagick
  # packages: dpkg-shlibdeps, the unit checker, the Windows installer compiler
  dpkg-dev systemd nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: root is needed to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt_opts=(-y --no-install-recommends -o DPkg::Lock::Timeout=300)
  # The package lists may be missing or stale on a fresh machine; refresh them once if an install fails.
  if ! apt-get install "${apt_opts[@]}" "${missing[@]}"; then
    apt-get update -o DPkg::Lock::Timeout=300
    apt-get install "${apt_opts[@]}" "${missing[@]}"
  fi
fi
