#!/usr/bin/env bash
# ./velmora.sh run   installs what is missing, builds and starts the application
# ./velmora.sh test  installs what is missing, builds and runs every test
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

BUILD_DIR=${VELMORA_BUILD_DIR:-build}
# ccache keys compiles by paths relative to the clone, so a fresh clone elsewhere reuses the
# compiles of an earlier one.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
JOBS=$(nproc 2>/dev/null || echo 2)

build() {
  ./tools/install-deps.sh
  # VELMORA_WERROR=ON treats compiler warnings as errors.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

case "${1:-}" in
  run)
    build
    shift
    exec "$BUILD_DIR/Velmora/Contents/bin/Velmora" "$@"
    ;;
  test)
    build
    cd "$BUILD_DIR"
    # Two tests more than cores: many tests wait on engines and processes they start.
    exec ctest --output-on-failure -j "$((JOBS + 2))" --timeout 600
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
