#!/usr/bin/env bash
# The install tree, the desktop files' validity and the Debian package of a built tree.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. cmake --install puts exactly these files under the prefix.
cmake --install "$build" --prefix "$work/usr" >/dev/null
expected=$(cat <<'LIST'
bin/tarnscript
bin/tarnwick
bin/tarnwick-demo-device
share/applications/tarnwick.desktop
share/doc/tarnwick/Tarnwick_Help.pdf
share/doc/tarnwick/Tarnwick_Help_en.pdf
share/icons/hicolor/128x128/apps/tarnwick.png
share/icons/hicolor/256x256/apps/tarnwick.png
share/icons/hicolor/48x48/apps/tarnwick.png
share/icons/hicolor/scalable/apps/tarnwick.svg
share/man/man1/tarnscript.1
share/man/man1/tarnwick.1
share/metainfo/org.tarnwick.Tarnwick.metainfo.xml
LIST
)
actual=$(cd "$work/usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ] || {
  diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") >&2 || true
  fail "the install tree differs from the expected list"
}
for size in 48 128 256; do
  got=$(identify -format '%wx%h' "$work/usr/share/icons/hicolor/${size}x${size}/apps/tarnwick.png")
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}: $got"
done
head -c 5 "$work/usr/share/doc/tarnwick/Tarnwick_Help.pdf" | grep -q '%PDF-' || fail "the guide is no PDF"

# 2. The desktop entry and the AppStream file pass their validators; the manual pages format
#    without warnings.
desktop-file-validate "$work/usr/share/applications/tarnwick.desktop"
appstreamcli validate --no-net "$work/usr/share/metainfo/org.tarnwick.Tarnwick.metainfo.xml" >/dev/null \
  || appstreamcli validate --no-net "$work/usr/share/metainfo/org.tarnwick.Tarnwick.metainfo.xml"
for page in tarnwick tarnscript; do
  warnings=$(groff -k -Tutf8 -man -ww -z "$work/usr/share/man/man1/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# 3. The Debian package: its contents, its dependencies, and programs that run from it.
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/tarnwick_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$contents" = "$(echo "$expected" | LC_ALL=C sort)" ] || {
  diff <(echo "$expected" | LC_ALL=C sort) <(echo "$contents") >&2 || true
  fail "the package's contents differ from the install tree"
}
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6serialport6 libqt6widgets6 libc6; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
dpkg -x "$deb" "$work/root"
"$work/root/usr/bin/tarnscript" --version | grep -q '^tarnscript [0-9]' || fail "tarnscript --version"
QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/tarnwick" --version 2>/dev/null | grep -q '^tarnwick [0-9]' \
  || fail "tarnwick --version"
printf "begin\n  To_Log('from the package');\nend.\n" > "$work/hello.pas"
out=$("$work/root/usr/bin/tarnscript" "$work/hello.pas")
echo "$out" | grep -q 'from the package' || fail "a script run from the package printed: $out"
echo "install and package: all checks passed"
