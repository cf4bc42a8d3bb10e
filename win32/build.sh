#!/usr/bin/env bash
# Builds the Win32 modules with mingw-w64 into BUILD_DIR (default build/win32):
# full/Korbintal.dll, view-only/Korbintal.dll, Options.exe, handheld.dll, TodayHost.exe,
# StartLogger.exe. Output of the compilers goes to standard error.
#   win32/build.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build/win32}
for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-windres; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "win32 build: $tool is missing (Debian package mingw-w64)" >&2
    exit 1
  fi
done
if [ ! -f "$out/CMakeCache.txt" ]; then
  cmake -S "$top/win32" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$top/win32/mingw64.cmake" >&2
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
cmake --build "$out" -j "$jobs" >&2
