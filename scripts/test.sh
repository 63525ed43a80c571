#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, end-to-end and page tests, then the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers, then the
# Windows program's tests, cross-built and run under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TARVELLE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cd "$root"

scripts/setup.sh

echo "== build"
scripts/build.sh build -DTARVELLE_WERROR=ON
echo "== tests"
# Each end-to-end and page test runs a web engine of several processes: more than eight at once
# overloads even a large machine, and their timed waits then fail for want of CPU.
(cd build && ctest --output-on-failure --timeout 600 -j "$(( jobs < 8 ? jobs : 8 ))")

echo "== unit tests under ASan and UBSan"
scripts/build.sh build-asan -DTARVELLE_WERROR=ON -DTARVELLE_SANITIZE=ON -DTARVELLE_DESKTOP=OFF -DTARVELLE_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L unit --output-on-failure --timeout 600 -j "$jobs")

for extra in scripts/test-tsan.sh scripts/test-fuzz.sh scripts/test-windows.sh; do
  if [ -x "$extra" ]; then
    echo "== $(basename "$extra" .sh)"
    "$extra"
  fi
done
echo "== all tests passed"
