#!/usr/bin/env bash
# Installs the Debian packages the project needs when they are missing, then configures
# and builds into the given folder. What the build prints goes to standard error, and only
# when something is built or the build fails: a build with nothing to do prints nothing,
# so that `./run ARGS` shows only todayhost's own output.
#   scripts/setup.sh --run BUILD_DIR [extra cmake arguments]
#       what running needs (./run): the packages to build and show the Today screen, and
#       the target kb_run (todayhost and the device files); a new build folder is
#       configured without the tests (-DKB_TESTS=OFF)
#   scripts/setup.sh BUILD_DIR [extra cmake arguments]
#       what testing needs too (./test): also GoogleTest, Google Benchmark, clang and its
#       sanitizer and fuzzer run-time, mingw-w64, Wine, Xvfb, xdotool, ImageMagick; the
#       tests turned on (-DKB_TESTS=ON) and everything built
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=test
if [ "${1:-}" = --run ]; then
  mode=run
  shift
fi
build=${1:?build folder}
shift

# Debian's release-independent names, so that the list holds on the next release too.
run_packages=(cmake g++ make pkg-config libsqlite3-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core libsdl2-dev libx11-dev libpng-dev libical-dev tzdata)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb x11-apps xdotool imagemagick
  clang libclang-rt-dev mingw-w64 python3 wine wine64 dpkg-dev)
packages=("${run_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

# One dpkg-query for all of them: the names it does not list as installed are missing.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
  awk '$1 == "ii" { print $2 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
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

# The build's own lines as they come, but for make's "Built target" and "Consolidate
# compiler generated dependencies" lines: a build with nothing to do prints nothing.
make_quietly() {
  set +e
  cmake --build "$@" 2>&1 |
    grep --line-buffered -vE '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies' >&2
  local status=${PIPESTATUS[0]}
  set -e
  return "$status"
}

if [ "$mode" = run ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DKB_TESTS=OFF "$@" >&2
  fi
  make_quietly "$build" -j "$(nproc)" --target kb_run
else
  if [ ! -f "$build/CMakeCache.txt" ] || ! grep -qx 'KB_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S "$top" -B "$build" -DKB_TESTS=ON "$@" >&2
  fi
  make_quietly "$build" -j "$(nproc)"
fi
