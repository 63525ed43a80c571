#!/bin/sh
# Builds the per-user installer: a self-extracting archive (makeself) of the program folder,
# which checks its own checksums before it unpacks and then runs setup.sh.
#   make-setup.sh OUTPUT VERSION PROGRAM WINDOW_PROGRAM WEBVIEW_MODULE UI_FOLDER ICON_PNG EXCHANGE
set -eu
usage="usage: make-setup.sh OUTPUT VERSION PROGRAM WINDOW_PROGRAM WEBVIEW_MODULE UI_FOLDER ICON_PNG EXCHANGE"
[ $# -eq 8 ] || { echo "$usage" >&2; exit 2; }
output=$1 version=$2 program=$3 window=$4 webview=$5 ui=$6 icon=$7 exchange=$8
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d "${output}.stage.XXXXXX")
header=$(mktemp "${output}.header.XXXXXX")
trap 'rm -rf "$stage" "$header"' EXIT

cp "$program" "$stage/tarvelle"
cp "$window" "$stage/tarvelle-window"
cp "$webview" "$stage/tarvelle-webview.so"
cp "$exchange" "$stage/tarvelle-exchange"
# Debugging information and the compiler's notes stay with the build; the users get the
# programs alone.
strip --strip-debug --remove-section=.comment --remove-section=.note "$stage/tarvelle" "$stage/tarvelle-window" "$stage/tarvelle-webview.so" "$stage/tarvelle-exchange"
cp -R "$ui" "$stage/ui"
cp "$icon" "$stage/tarvelle.png"
sed "s/@VERSION@/$version/g" "$here/setup.sh.in" > "$stage/setup.sh"
chmod 755 "$stage/setup.sh"
chmod -R u+rwX,go+rX,go-w "$stage"

# makeself's own header creates its unpacking folder in TMPDIR before it checks the checksums,
# and a damaged archive then leaves that folder behind: check first, then create it.
awk '
  /^if test x"\\\$targetdir" = x\.; then$/ && !moved {
    print "if test x\"\\$SETUP_NOCHECK\" != x1; then"
    print "    MS_Check \"\\$0\""
    print "fi"
    moved = 1
  }
  /^location="\\`pwd\\`"$/ {
    print
    getline a; getline b; getline c
    skipped = a ~ /SETUP_NOCHECK/ && b ~ /MS_Check/ && c == "fi"
    next
  }
  { print }
  END { if (!moved || !skipped) exit 1 }
' /usr/share/makeself/makeself-header.sh > "$header" || {
  echo "make-setup.sh: makeself's header is not the one this script knows how to reorder" >&2
  exit 1
}

rm -f "$output"
# --nox11: never open a terminal window of its own; sh runs the script even from a noexec /tmp.
makeself --quiet --nox11 --noprogress --nomd5 --nocrc --sha256 --header "$header" \
  "$stage" "$output" "Tarvelle $version" sh ./setup.sh > /dev/null
