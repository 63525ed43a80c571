#!/usr/bin/env bash
# Cross-builds the Windows program and its unit tests with mingw-w64 and runs the tests under
# Wine, in a fresh prefix of their own that is removed afterwards (its wine server is ended
# by its own prefix, never another one). Every Wine command runs under a time-out.
# Arguments go to ctest (e.g. -R discord); TARVELLE_WIN_NO_BUILD=1 reuses the last build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TARVELLE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
build="${TARVELLE_WIN_BUILD:-build-win}"

# The web view SDK beside the checkout (shared/webview2-sdk) checks our declarations of its
# interfaces and ships its loader; a checkout without it builds as before.
sdk=()
if [ -d "$root/../shared/webview2-sdk" ]; then
  sdk=(-DWEBVIEW2_SDK_DIR="$(cd "$root/../shared/webview2-sdk" && pwd)")
fi
[ -n "${TARVELLE_WIN_NO_BUILD:-}" ] || "$root/scripts/build-windows.sh" "$build" -DTARVELLE_WERROR=ON "${sdk[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvelle-wine.XXXXXX")"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all HOME="$work/home"
# No .NET or HTML engine to install, no menu entries for the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
cleanup() {
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

started=$SECONDS
log="$work/prefix.log"
# One server for the whole run, kept up between the test programs: a start then costs a
# fraction of a second. It leaves at once for the background (its output goes to the log,
# never to a pipe someone waits on).
timeout 60 wineserver -p >"$log" 2>&1 || true
if ! timeout 600 wineboot -i >>"$log" 2>&1; then
  cat "$log" >&2
  echo "test-windows: the Wine prefix could not be made" >&2
  exit 1
fi
# A crashing program must fail its test at once, not wait on the debugger's dialog.
timeout 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$log" 2>&1
timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$log" 2>&1
echo "test-windows: fresh Wine prefix in $((SECONDS - started)) s"

cd "$root/$build"
# The unit tests run in this prefix; the end-to-end tests (label e2e) make a prefix and a
# virtual display of their own, so both kinds run side by side.
timeout 3000 ctest --output-on-failure --timeout 900 -j "$jobs" "$@"
