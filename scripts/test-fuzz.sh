#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time, seeded from the JSON
# conformance suite. Fails on any crash, leak or sanitizer report; quiet on success.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${TARVELLE_FUZZ_SECONDS:-25}"
build="$root/build-fuzz"
suite="${TARVELLE_SHARED_TESTDATA:-$root/../shared/testdata}/JSONTestSuite/test_parsing"
jobs="$(nproc 2>/dev/null || echo 2)"

mkdir -p "$build"
log="$build/build.log"
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLE_FUZZ=ON \
         -DTARVELLE_WERROR=ON && cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "test-fuzz: build failed" >&2
  exit 1
fi

targets=(fuzz_parse_object fuzz_json_syntax)
pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus-$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  printf '{"a":"\\ud83d","b":[1,-2.5e3,true,null],"c":{}}' >"$corpus/seed-object"
  seeds=("$corpus")
  [ -d "$suite" ] && seeds+=("$suite")
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$target-" "${seeds[@]}" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "test-fuzz: ${targets[$i]} failed; its log is $build/${targets[$i]}.log" >&2
    tail -n 40 "$build/${targets[$i]}.log" >&2
  fi
done
[ "$failed" -eq 0 ] || exit 1
[ -d "$suite" ] || echo "test-fuzz: conformance suite not found at $suite; seeded with one document only"
runs=""
for target in "${targets[@]}"; do
  n="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || true)"
  [ -n "$n" ] || n="$(grep -Eo '^#[0-9]+' "$build/$target.log" | tail -n 1 | tr -d '#')"
  runs+=" $target ${n:-?} runs,"
done
echo "test-fuzz: no crash, leak or sanitizer report in ${seconds}s each:${runs%,}"
