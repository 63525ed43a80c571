#!/usr/bin/env bash
# The threaded subsystems' tests under ThreadSanitizer: Discord presence (worker, peer and main
# thread) and updates (check and install workers, the test servers' threads). Builds only those
# test programs to keep the run short.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TARVELLE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
dir="$root/build-tsan"
mkdir -p "$dir"
log="$dir/build.log"
if ! { cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLE_WERROR=ON \
         -DTARVELLE_TSAN=ON -DTARVELLE_DESKTOP=OFF -DTARVELLE_BENCH=OFF &&
       cmake --build "$dir" -j "$jobs" --target test_discord test_update test_update_http; } >"$log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$log" | head -200 >&2
  echo "build failed in build-tsan; the whole log is $log" >&2
  exit 1
fi
cd "$dir"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest -R '^(Discord|Update)' --output-on-failure --timeout 600 -j "$jobs"
