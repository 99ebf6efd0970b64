#!/usr/bin/env bash
# Brings the English translation's source file up to date with the texts in the code:
# new texts appear as unfinished entries to translate, texts gone from the code are dropped.
#   scripts/update-translations.sh [TS_FILE]     (default: src/i18n/tarnwick_en.ts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts=$(realpath -m "${1:-$root/src/i18n/tarnwick_en.ts}")
lupdate=${LUPDATE:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}
cd "$root"
# The window's layers only: the engine and its libraries speak to scripts, not to the user.
"$lupdate" -no-obsolete -locations none -extensions cpp,h \
  src/app src/i18n src/monitor src/scripting/*.cpp src/scripting/*.h src/serial $(ls -d src/plot 2>/dev/null) \
  -ts "$ts"
