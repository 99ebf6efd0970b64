#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and the app need.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-tools-dev libqt6uitools6 qt6-charts-dev
  qt6-l10n-tools libgl-dev libqt6opengl6-dev
  libqscintilla2-qt6-dev
  libffi-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  socat xvfb xauth x11-utils imagemagick xdotool
  fonts-noto-cjk
  lua5.4 luajit
  libclang-rt-14-dev
  valgrind
  librsvg2-bin desktop-file-utils appstream dpkg-dev groff-base
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup-deps: run this script as root (sudo $0) or install them with apt-get." >&2
  exit 1
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
