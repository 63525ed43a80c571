#!/usr/bin/env bash
# Builds what a release ships for Linux into dist/: the Debian package of a distribution build
# (self-update off, since the package manager updates it) and the per-user installer
# TarvelleSetup-VERSION.run (self-update on), which the program's updater downloads.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" --run
"$root/scripts/build.sh" build-dist -DCMAKE_INSTALL_PREFIX=/usr -DTARVELLE_SELF_UPDATE=OFF \
  -DTARVELLE_TESTS=OFF -DTARVELLE_BENCH=OFF -DTARVELLE_WERROR=ON
"$root/scripts/build.sh" build-release -DTARVELLE_TESTS=OFF -DTARVELLE_BENCH=OFF -DTARVELLE_WERROR=ON
mkdir -p "$root/dist"
log="$root/build-dist/cpack.log"
if ! (cd "$root/build-dist" && cpack -G DEB -B "$root/build-dist/package") >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
cp "$root"/build-dist/package/tarvelle_*.deb "$root"/build-release/TarvelleSetup-*.run "$root/dist/"
ls -l "$root/dist"
