#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, and the page tests' npm packages.
# Idempotent and quiet on success.
#   setup.sh          everything the test command needs
#   setup.sh --run    only what building and running the program needs: no Node.js, no browser
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
page_tests=1
case "${1:-}" in
  --run) page_tests=0 ;;
  "") ;;
  *) echo "usage: setup.sh [--run]" >&2; exit 2 ;;
esac
lists=()
for list in "$here"/packages/*.txt; do
  # The page tests' list (Node.js, npm, chromium) is the only one the program itself never needs.
  [ "$page_tests" -eq 0 ] && [ "$(basename "$list")" = ui.txt ] && continue
  lists+=("$list")
done
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
missing=()
for p in "${wanted[@]}"; do
  # Node.js may come from another packaging that carries npm itself.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  log="$(mktemp)"
  export DEBIAN_FRONTEND=noninteractive
  if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "setup: could not install: ${missing[*]}" >&2
    exit 1
  fi
  rm -f "$log"
fi

# The page's npm packages (its small library and the browser-test driver).
if [ "$page_tests" -eq 1 ] && [ -x "$here/setup-node.sh" ]; then
  "$here/setup-node.sh"
fi
