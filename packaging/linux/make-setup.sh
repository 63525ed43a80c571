#!/bin/sh
# Builds the per-user installer: a self-extracting archive (makeself) of the program folder,
# which checks its own checksums before it unpacks and then runs setup.sh.
#   make-setup.sh OUTPUT VERSION PROGRAM WINDOW_PROGRAM WEBVIEW_MODULE UI_FOLDER ICON_PNG
set -eu
[ $# -eq 7 ] || { echo "usage: make-setup.sh OUTPUT VERSION PROGRAM WINDOW_PROGRAM WEBVIEW_MODULE UI_FOLDER ICON_PNG" >&2; exit 2; }
output=$1 version=$2 program=$3 window=$4 webview=$5 ui=$6 icon=$7
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d "${output}.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

cp "$program" "$stage/tarvelle"
cp "$window" "$stage/tarvelle-window"
cp "$webview" "$stage/tarvelle-webview.so"
# Debugging information stays with the build; the users get the programs alone.
strip --strip-debug "$stage/tarvelle" "$stage/tarvelle-window" "$stage/tarvelle-webview.so"
cp -R "$ui" "$stage/ui"
cp "$icon" "$stage/tarvelle.png"
sed "s/@VERSION@/$version/g" "$here/setup.sh.in" > "$stage/setup.sh"
chmod 755 "$stage/setup.sh"
chmod -R u+rwX,go+rX,go-w "$stage"

rm -f "$output"
# --nox11: never open a terminal window of its own; sh runs the script even from a noexec /tmp.
makeself --quiet --nox11 --noprogress --nomd5 --nocrc --sha256 "$stage" "$output" "Tarvelle $version" sh ./setup.sh > /dev/null
