#!/usr/bin/env bash
# Runs the data store benchmarks against a build folder (default: build) and prints the results.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/${1:-build}"
work="$(mktemp -d "$build/bench-data-run.XXXXXX")"
trap 'rm -rf "$work"' EXIT

(cd "$work" && "$build/bench/data/bench_data_write" --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true)

python3 "$root/bench/data/make_profile.py" "$work/profile.json"
echo "profile: $(stat -c %s "$work/profile.json") bytes"
hyperfine -N --warmup 3 --runs 20 \
  "$build/bench/data/bench_data_read_profile $work/profile.json" \
  "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' $work/profile.json"
