#!/usr/bin/env bash
# build-windows.sh DIR [cmake options...]: cross-build the Windows program into DIR (relative to
# the checkout) with mingw-w64: DIR/Tarvelle.exe with DIR/ui beside it, and the unit tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-build-win}"
[ "$#" -gt 0 ] && shift
exec "$root/scripts/build.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" "$@"
