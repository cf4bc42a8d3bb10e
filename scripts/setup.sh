#!/usr/bin/env bash
# Installs the Debian packages the project needs when they are missing, then configures
# and builds into the given folder. Build output goes to standard error, so that the event
# log on standard output stays clean.
#   scripts/setup.sh BUILD_DIR [extra cmake arguments]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift

packages=(cmake g++ make pkg-config libsqlite3-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core libsdl2-dev libx11-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-apps xdotool imagemagick clang libclang-rt-14-dev mingw-w64 python3 libical-dev tzdata
  wine wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2
    apt-get install -y -qq "${missing[@]}" >&2
  else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" "$@" >&2
fi
cmake --build "$build" -j "$(nproc)" >&2
