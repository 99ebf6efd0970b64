# Sourced by run.sh, package.sh and screenshot.sh: builds the given targets in the Release
# folder they share and leaves its path in $build.
#   release_build TARGET...
release_build() {
  build=${TARN_RUN_BUILD_DIR:-$root/build-release}
  export CCACHE_DIR=${CCACHE_DIR:-$root/.cache/ccache}
  local generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "$@"
}
