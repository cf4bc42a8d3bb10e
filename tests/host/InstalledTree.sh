#!/usr/bin/env bash
# `cmake --install` of the build into a fresh prefix, or the Debian package that CPack
# makes unpacked with dpkg -x, gives a todayhost that works on its own: it installs a
# device from the device files beside it and runs it headless, with the layer from the
# prefix, and no installed file looks for libraries in the build tree.
#   tests/host/InstalledTree.sh [--deb] BUILD_DIR
set -euo pipefail
deb=false
if [ "$1" = --deb ]; then
  deb=true
  shift
fi
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if $deb; then
  cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null
  package=$(ls "$work"/package/korbintal_*.deb)
  dpkg-deb -f "$package" Package Version Depends
  dpkg -x "$package" "$work/root"
  prefix="$work/root/usr"
else
  prefix="$work/pre fix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi
todayhost="$prefix/bin/todayhost"
for f in "$todayhost" "$prefix/lib/korbintal/libceplatform.so" \
  "$prefix/lib/korbintal/device-files/full/Korbintal.dll" \
  "$prefix/lib/korbintal/device-files/view-only/Korbintal.dll" \
  "$prefix/lib/korbintal/device-files/Options.exe" \
  "$prefix/lib/korbintal/device-files/digits/480/DigitDel.bmp" \
  "$prefix/share/doc/korbintal/todayhost.md"; do
  [ -f "$f" ] || { echo "not installed: $f"; exit 1; }
done
# No installed program or module looks for libraries in the build folder.
while IFS= read -r -d '' f; do
  if readelf -d "$f" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$(cd "$build" && pwd)"; then
    echo "$f has a run path into the build folder"
    exit 1
  fi
done < <(find "$prefix" -type f -print0)
layer=$(ldd "$todayhost" | sed -n 's/^\s*libceplatform.so => \(.*\) (0x.*/\1/p')
if [ -z "$layer" ] || [ "$(realpath "$layer")" != "$(realpath "$prefix/lib/korbintal/libceplatform.so")" ]; then
  echo "the layer comes from ${layer:-nowhere}, not the prefix"
  exit 1
fi
cd "$work"
env -u KB_DEVICE_FILES "$todayhost" install --root dev --width 480 --view-only >install.txt
grep -q "Korbintal.dll (view-only build)" install.txt || { cat install.txt; exit 1; }
cmp "$prefix/lib/korbintal/device-files/view-only/Korbintal.dll" "dev/Program Files/Korbintal/Korbintal.dll"
printf 'stats\nshot shot.png\nquit\n' |
  env -u KB_DEVICE_FILES "$todayhost" run --root dev --headless --clock "2024-03-16 10:00:00" --script - >run.txt
grep -q '^stats paints=' run.txt || { cat run.txt; exit 1; }
[ -s shot.png ] || { echo "no screenshot"; exit 1; }
echo "installed tree works: $(wc -l <install.txt) lines of install report, $(stat -c %s shot.png) bytes of screenshot"
