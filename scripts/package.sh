#!/usr/bin/env bash
# Builds the Debian package of the utility with CPack: sets up (installs what
# building needs), builds the programs and the icon in build-package/ (no
# tests), and leaves relvanta-utility_<version>_<arch>.deb in package/ (or in
# the folder given).  Must run as root on a fresh machine (apt-get).
#
#   scripts/package.sh [--build-dir DIR] [OUTDIR]
#
# --build-dir  use this already configured build folder (for example build/
#              of scripts/build.sh) instead of build-package/
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=""
out="$top/package"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "package: --build-dir needs a folder" >&2; exit 2; }
                 build="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "package: unknown option $1" >&2; exit 2 ;;
    *) out="$1"; shift ;;
  esac
done

"$top/scripts/setup.sh"

if [ -z "$build" ]; then
  build="$top/build-package"
  # shellcheck source=scripts/ccache-env.sh
  . "$top/scripts/ccache-env.sh"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
fi
[ -f "$build/CPackConfig.cmake" ] || { echo "package: $build is not a configured build folder" >&2; exit 2; }
# Only what the package holds: the programs and the icon.
cmake --build "$build" -j "$(nproc)" --target relvanta-utility relvanta-fleet relvanta-fleet-window doorlock-sim rv-icons rv-man-pages rv-changelog

mkdir -p "$out"
out=$(cd "$out" && pwd)
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages" "$out/cpack.log"
deb=$(ls -t "$out"/relvanta-utility_*.deb | head -n1)
echo "package: $deb"
