#!/usr/bin/env bash
# Builds a Release tree and makes the Debian package of it with CPack; prints the package's path.
#   scripts/package.sh [OUTPUT_FOLDER]     (default: dist/)
# Install it with `sudo apt install ./dist/tarnwick_*.deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup-deps.sh

out=$(realpath -m "${1:-$root/dist}")
. scripts/release-build.sh
release_build tarnwick tarnscript tarnwick-demo-device tarn_icons

mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/tarnwick_*.deb
