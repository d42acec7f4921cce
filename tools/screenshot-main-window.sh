#!/usr/bin/env bash
# Screenshots of the real program's main window for a person to look at (never committed):
# main-window-empty.png, main-window-three-videos.png with three generated test videos handed
# over on the command line, and main-window-left-out.png with twelve, one of them an MP4 cut
# off half-way (the profile chooser over the list), then main-window-left-out-after-chooser.png
# once Return ended the chooser (the alert naming the cut file over the list). Each capture runs the built program under its own Xvfb
# (xvfb-run) in a throw-away home folder, waits for its window (xdotool search --sync), captures
# the screen (ImageMagick's import -window root) and ends the program with SIGTERM.
#
# usage: tools/screenshot-main-window.sh [OUTDIR] [BUILD_DIR]   (defaults: screenshots, build)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

OUT=$(readlink -f "${1:-screenshots}")
BUILD=$(readlink -f "${2:-build}")
PROGRAM=$BUILD/Velmora/Contents/bin/Velmora
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM: build first" >&2; exit 1; }
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done
mkdir -p "$OUT"

# The generated fixtures, keyed by the generator's content as the tests key them.
KEY=$(sha256sum tests/fixtures/make-fixtures.sh | cut -c1-16)
FIXTURES=${XDG_CACHE_HOME:-$HOME/.cache}/velmora-fixtures/$KEY
bash tests/fixtures/make-fixtures.sh "$FIXTURES"
VIDEOS=("$FIXTURES/media/small.mp4" "$FIXTURES/media/short-0.8s.mp4" "$FIXTURES/media/subtitled.mkv")

# capture NAME [PATH...]: one run of the program under its own X server.
capture() {
  local name=$1
  shift
  local home
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  HOME=$home XDG_RUNTIME_DIR=$home/run SHOT="$OUT/$name.png" PROGRAM=$PROGRAM EXPECTED=$# DONE_SHOT=${DONE_SHOT:-} \
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash -c '
      set -euo pipefail
      unset XDG_CONFIG_HOME XDG_DATA_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY
      "$PROGRAM" "$@" >"$HOME/program.out" 2>&1 &
      pid=$!
      timeout 60 xdotool search --sync --onlyvisible --name "^Velmora\$" >/dev/null
      log=$HOME/.local/share/Quorvane/Velmora/Velmora.log
      # The handed-over files are added 0.75 s after launch, once probed.
      added=0
      for _ in $(seq 300); do
        added=$(grep -c "create video node ok" "$log" 2>/dev/null || true)
        [ "$added" -ge "$EXPECTED" ] && break
        sleep 0.1
      done
      [ "$added" -ge "$EXPECTED" ] || echo "warning: $added of $EXPECTED files were added" >&2
      sleep 1
      import -window root "$SHOT"
      # The profile chooser that follows a load into an empty list ended with Return (Done),
      # and what comes up after it.
      if [ -n "${DONE_SHOT:-}" ]; then
        xdotool key Return
        sleep 1
        import -window root "$DONE_SHOT"
      fi
      kill -TERM "$pid"
      status=0
      wait "$pid" || status=$?
      [ "$status" -eq 0 ] || { echo "the program ended with status $status" >&2; cat "$HOME/program.out" >&2; exit 1; }
    ' capture "$@"
  rm -rf "$home"
  echo "$OUT/$name.png"
}

capture main-window-empty
capture main-window-three-videos "${VIDEOS[@]}"

CLIPS=$(mktemp -d)
TWELVE=()
for name in a b c d e f g h i j k l; do
  cp "$FIXTURES/media/small.mp4" "$CLIPS/$name.mp4"
  TWELVE+=("$CLIPS/$name.mp4")
done
truncate -s $(($(stat -c %s "$CLIPS/g.mp4") / 2)) "$CLIPS/g.mp4"
DONE_SHOT=$OUT/main-window-left-out-after-chooser.png capture main-window-left-out "${TWELVE[@]}"
rm -rf "$CLIPS"
