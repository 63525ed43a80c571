#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configure and build into DIR (relative to the checkout).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
jobs="${TARVELLE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
mkdir -p "$root/$dir"
log="$root/$dir/build.log"
if ! cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
if ! cmake --build "$root/$dir" -j "$jobs" >>"$log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$log" | head -200 >&2
  echo "build failed in $dir; the whole log is $log" >&2
  exit 1
fi
