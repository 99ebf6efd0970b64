#!/usr/bin/env bash
# Every text of the window has its English translation: lupdate finds no text that the
# translation file lacks, and lrelease finds no unfinished entry.
#   translations_test.sh LUPDATE LRELEASE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/src/i18n/tarnwick_en.ts" "$work/"
update=$(LUPDATE=$1 "$root/scripts/update-translations.sh" "$work/tarnwick_en.ts" 2>&1)
echo "$update"
echo "$update" | grep -Eq 'Found [0-9]+ source text\(s\) \(0 new' \
  || { echo "FAIL: texts in the code that src/i18n/tarnwick_en.ts lacks (run scripts/update-translations.sh)"; exit 1; }
release=$("$2" "$work/tarnwick_en.ts" -qm "$work/tarnwick_en.qm" 2>&1)
echo "$release"
echo "$release" | grep -Eq 'Generated [1-9][0-9]* translation\(s\) \([0-9]+ finished and 0 unfinished\)' \
  || { echo "FAIL: unfinished translations"; exit 1; }
