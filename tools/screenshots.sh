#!/usr/bin/env bash
# Writes the README's pictures of the program's windows into docs/: English and Russian, at
# 100 % and 200 % scale, each under its own virtual display. A window manager (openbox), when
# installed, gives the windows their frames.
#   tools/screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
shots="$PWD/$build/tools/tavlora-shots"
# The pictures come from the sources as they are now, never from a stale program.
cmake --build "$build" --target tavlora-shots
for lang in en ru; do
  for scale in 1 2; do
    xvfb-run -a -s "-screen 0 4000x2300x24" bash -c '
      if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
      QT_SCALE_FACTOR='"$scale"' "'"$shots"'" --lang '"$lang"' --out docs/shots'
  done
done
