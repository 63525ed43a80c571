#!/usr/bin/env bash
# Installs the page's npm packages: playwright-core for the browser tests (tests/ui).
# The page itself uses no npm library, so nothing is copied into ui/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/tests/ui"
# The pinned playwright-core runs on Node.js 18 or later, the version Debian 12 carries.
major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
if [ "$major" -lt 18 ]; then
  echo "setup-node: Node.js 18 or later is needed for the page tests (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi
lock="node_modules/.package-lock.json"
# npm ci starts from scratch; skip it when the installed tree already matches the lock file.
if [ -f "$lock" ] && [ "$lock" -nt package-lock.json ] && [ -d node_modules/playwright-core ]; then
  exit 0
fi
log="$(mktemp)"
if ! npm ci --no-audit --no-fund --loglevel=error >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "setup-node: npm ci failed in tests/ui" >&2
  exit 1
fi
rm -f "$log"
