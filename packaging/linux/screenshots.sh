#!/usr/bin/env bash
# Takes the AppStream screenshots with the program's own shot mode: a busy sample profile in
# English, the board, the calendar and the insight view at the default window size, written as
# packaging/screenshots/VIEW.png (the metadata names them under the project's site).
#   packaging/linux/screenshots.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$root/packaging/screenshots"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The sample documents of the page tests, dated around today.
(cd "$root/tests/ui" && node --input-type=module -e "
  import fs from 'node:fs';
  import { appDoc, busyProfile } from './fixtures.js';
  const data = process.argv[1];
  fs.mkdirSync(data + '/profiles', { recursive: true });
  fs.writeFileSync(data + '/app.json', JSON.stringify(appDoc({ lang: 'en' })));
  fs.writeFileSync(data + '/profiles/main.json', JSON.stringify(busyProfile()));
" "$work/data")

# A display of our own, big enough for the default 1280 x 820 window.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(tr -d '\n' < "$work/display")"

mkdir -p "$out"
for view in board calendar insight; do
  script="document.querySelector('[data-view=\"$view\"]').click()"
  if ! DISPLAY="$display" NO_AT_BRIDGE=1 HOME="$work/home" LANG=C.UTF-8 dbus-run-session -- \
      "$build/tarvelle" --data "$work/data" --shot "$out/$view.png" --shot-delay 2500 --eval "$script" \
      > "$work/log" 2>&1; then
    cat "$work/log" >&2
    exit 1
  fi
  identify -format "$view.png %w x %h\n" "$out/$view.png"
done
