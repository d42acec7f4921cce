#!/usr/bin/env bash
# Builds a copy of the project with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer in its own build folder and runs the unit, engine and gui tests there.
#
#   tools/sanitize.sh [build folder]      (default: build-sanitize, beside build/)
#
# Exits non-zero when the build or a test fails or when any instrumented program (a test
# program, the application, our helper programs) made a sanitizer report: every report stops
# its program (halt_on_error, -fno-sanitize-recover) and is also written to
# <build folder>/sanitizer-logs/, which must be empty at the end. Child programs of other
# projects (ffmpeg, mencoder, mplayer...) are not instrumented.
#
# VELMORA_SANITIZE_JOBS sets the parallel build and test jobs (default 3); VELMORA_SANITIZE_TESTS,
# a ctest regular expression (-R), runs only the tests it matches.
# Not part of CI: a sanitized build and run takes several times longer than the plain one.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
ROOT=$(pwd)

BUILD_DIR=$(readlink -m "${1:-build-sanitize}")
JOBS=${VELMORA_SANITIZE_JOBS:-3}
LOG_DIR=$BUILD_DIR/sanitizer-logs
SUPPRESSIONS=$ROOT/tools/sanitize-lsan.supp

FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# fast_unwind_on_malloc=0: libraries built without frame pointers (libdvdread) would cut a leak's
# stack at their own frame, and the suppression file names our frame below it.
# The same environment for the build (the generators run then), for the test discovery that
# runs each test program before its tests (gtest_discover_tests, PRE_TEST) and for the tests.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:log_path=$LOG_DIR/asan:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$LOG_DIR/ubsan:log_exe_name=1"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$ROOT")}

rm -rf "$LOG_DIR"
mkdir -p "$LOG_DIR"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

status=0
only=()
[ -n "${VELMORA_SANITIZE_TESTS:-}" ] && only=(-R "$VELMORA_SANITIZE_TESTS")
(cd "$BUILD_DIR" && ctest -j "$JOBS" --timeout 900 --output-on-failure -L 'unit|engine|gui' "${only[@]}") || status=1

reports=$(find "$LOG_DIR" -type f | sort)
if [ -n "$reports" ]; then
  status=1
  for report in $reports; do
    echo "==== sanitizer report: $report"
    cat "$report"
  done
fi

if [ "$status" -eq 0 ]; then
  echo "sanitize: clean (unit, engine, gui)"
else
  echo "sanitize: FAILED" >&2
fi
exit "$status"
