#!/usr/bin/env bash
# Sets up, builds and starts Tarvelle with its default data folder. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" --run
"$root/scripts/build.sh" build
exec "$root/build/tarvelle" "$@"
