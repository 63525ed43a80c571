#!/bin/sh
# Runs one cross-built program under Wine. Only inside a prefix made for the tests
# (scripts/test-windows.sh): never in the user's own ~/.wine.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run: WINEPREFIX is not set; run the Windows tests through scripts/test-windows.sh" >&2
  exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
