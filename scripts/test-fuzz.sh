#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them all at once, each for a fixed time,
# seeded from small hand-made inputs (tests/fuzz/seeds) and the JSON conformance suite. Fails
# on any crash, leak or sanitizer report; quiet on success.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${TARVELLE_FUZZ_SECONDS:-20}"
build="$root/build-fuzz"
seeds="$root/tests/fuzz/seeds"
suite="${TARVELLE_SHARED_TESTDATA:-$root/../shared/testdata}/JSONTestSuite/test_parsing"
jobs="${TARVELLE_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# clang 16 builds the targets (their code needs <expected>, which older clangs cannot build);
# TARVELLE_FUZZ_CLANG (clang, clang-16, ...) chooses one by hand.
cc=clang
if [ -n "${TARVELLE_FUZZ_CLANG:-}" ]; then
  cc="$TARVELLE_FUZZ_CLANG"
elif command -v clang-16 >/dev/null && [ -e "$(clang-16 --print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" ]; then
  cc=clang-16
fi
cxx="${cc/clang/clang++}"
# A build folder made with another compiler is started afresh.
if [ -f "$build/CMakeCache.txt" ] &&
   ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "$cxx")" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
mkdir -p "$build"
log="$build/build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLE_FUZZ=ON -DTARVELLE_WERROR=ON \
         -DCMAKE_C_COMPILER="$(command -v "$cc")" -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" &&
       cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
  grep -E -B2 -A8 'error|Error' "$log" | head -200 >&2
  echo "test-fuzz: build failed; the whole log is $log" >&2
  exit 1
fi

# target, longest input, seed folders (besides its own fresh corpus)
json_seeds=""
[ -d "$suite" ] && json_seeds="$suite"
plan=(
  "fuzz_parse_object 16384 $json_seeds"
  "fuzz_json_syntax 16384 $json_seeds"
  "fuzz_manifest 4096 $seeds/fuzz_manifest"
  "fuzz_away_file 4096 $seeds/fuzz_away_file"
  "fuzz_command_line 4096 $seeds/fuzz_command_line"
  "fuzz_window_placement 256 $seeds/fuzz_window_placement"
  "fuzz_failed_update 4096 $seeds/fuzz_failed_update"
  "fuzz_desktop_entry 16384 $seeds/fuzz_desktop_entry"
  "fuzz_frame_decoder 16384 $seeds/fuzz_frame_decoder"
  "fuzz_frame_header 4096 $seeds/discord"
  "fuzz_read_frame 16384 $seeds/discord"
)
targets=() pids=() skipped=()
for line in "${plan[@]}"; do
  read -r target max_len dirs <<<"$line"
  if [ ! -x "$build/tests/fuzz/$target" ]; then
    skipped+=("$target")
    continue
  fi
  corpus="$build/corpus-$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  printf '{"a":"\\ud83d","b":[1,-2.5e3,true,null],"c":{}}' >"$corpus/seed-object"
  extra=()
  [ -f "$seeds/$target.dict" ] && extra+=(-dict="$seeds/$target.dict")
  # shellcheck disable=SC2086  # dirs is a list of folders without spaces
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
    "${extra[@]}" -artifact_prefix="$build/$target-" "$corpus" $dirs >"$build/$target.log" 2>&1 &
  targets+=("$target")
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
[ -d "$suite" ] || echo "test-fuzz: conformance suite not found at $suite; the JSON targets had one seed only"
[ "${#skipped[@]}" -eq 0 ] || echo "test-fuzz: not built with $cxx, so not run: ${skipped[*]}"
runs=""
for target in "${targets[@]}"; do
  n="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || true)"
  [ -n "$n" ] || n="$(grep -Eo '^#[0-9]+' "$build/$target.log" | tail -n 1 | tr -d '#')"
  runs+=" $target ${n:-?} runs,"
done
echo "test-fuzz: no crash, leak or sanitizer report in ${seconds}s each:${runs%,}"
