#!/usr/bin/env bash
# bench/update/run.sh [BUILD]: the update benchmarks, each timed side by side with hyperfine.
# BUILD is a build folder with TARVELLE_BENCH=ON (default: build).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$root/${1:-build}/bench/update"
limit=209715200

# 1. SHA-256 of 200 MiB in memory against sha256sum of the same bytes from tmpfs.
data="$(mktemp /dev/shm/tarvelle-bench-XXXXXX)"
cleanup() { rm -f "$data"; }
trap cleanup EXIT
head -c "$limit" /dev/zero | tr '\0' 'T' >"$data"
if [ "$("$bin/bench_update_sha256" | cut -c1-64)" != "$(sha256sum "$data" | cut -c1-64)" ]; then
  echo "digests differ" >&2
  exit 1
fi
hyperfine -N --warmup 2 --runs 20 "$bin/bench_update_sha256" "sha256sum $data"

# 2. http_get of 200 MiB from a loopback server against curl of the same address.
coproc SERVER { exec "$bin/bench_update_serve"; }
read -r port <&"${SERVER[0]}"
base="http://127.0.0.1:$port"
export no_proxy=127.0.0.1
"$bin/bench_update_get" "$base/exact" ok
"$bin/bench_update_get" "$base/chunked" ok
"$bin/bench_update_get" "$base/over" fail
hyperfine -N --warmup 2 --runs 20 "$bin/bench_update_get $base/exact" "curl -s -o /dev/null $base/exact"
eval "exec ${SERVER[1]}>&-"
wait "$SERVER_PID" 2>/dev/null || true
