#!/usr/bin/env bash
# Tarvelle beside Debian's time trackers in one run (see README.md). Installs the trackers
# with apt-get the first time: they are needed for this comparison only, never by the tests.
#   bench/peers/measure.sh [--rounds N] [--settle S] [--idle S] [NAME=BUILD_DIR ...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
missing=()
for pkg in $(grep -v '^#' "$here/packages.txt"); do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
exec /usr/bin/python3 "$here/measure.py" "$@"
