#!/usr/bin/env bash
# Installs what is missing, builds the Release game executable and the demo game's working folder,
# and starts the demo in a window. With --headless it runs on a virtual display (Xvfb) instead, for
# machines without one; Ctrl+C (or SIGTERM) ends the game cleanly either way.
# Other environment options pass through: forcedlang=de, verbose=true, preview=true,
# previewres="1024;768", qorroot=<folder>/ (another game: run from that game's working folder).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

headless=0
for argument in "$@"; do
  case "$argument" in
    --headless) headless=1 ;;
    *) echo "usage: $0 [--headless]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh

build=${QOR_RELEASE_BUILD_DIR:-build/release}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$build" "${launcher[@]}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target qor demo_assets

# The game finds "data/" and its data root "qordemo/" in the working folder.
cd "$build/demo-game"
if ((headless)); then
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  # Ctrl+C, SIGTERM and a closed terminal reach the game alone, which ends cleanly and then takes the
  # virtual display with it: the display server, signalled too, would leave from under the game first.
  pidfile=$(mktemp)
  # Nobody sees the virtual display: its name and key are printed, so that it can be photographed or
  # driven from another terminal (xwd, xdotool) while the game runs.
  setsid xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
    echo $$ > "$0"
    echo "The demo runs on the virtual display $DISPLAY. To look at it or drive it from another terminal:" >&2
    echo "  export DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY" >&2
    echo "  xwd -root -silent > screen.xwd    # or: xdotool mousemove 600 400 click 1" >&2
    exec ../qor' "$pidfile" &
  runner=$!
  trap 'game=$(cat "$pidfile"); kill -TERM "${game:-$runner}" 2>/dev/null || true' INT TERM HUP
  status=0
  wait "$runner" || status=$?
  while kill -0 "$runner" 2>/dev/null; do
    status=0
    wait "$runner" || status=$?
  done
  rm -f "$pidfile"
  exit "$status"
fi
exec ../qor
