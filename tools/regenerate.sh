#!/usr/bin/env bash
# Redraws assets/art and the sample creative's pictures and sound.
# Needs the project's build dependencies, plus `sox` and `lame` (Debian packages) for the sound.
# Usage: tools/regenerate.sh [build folder]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target make_art
QT_QPA_PLATFORM=offscreen "$build/tools/make_art" "$root/assets"

# One second of a 660 Hz tone with soft edges, as MPEG-1 Layer III.
sox -R -V1 -n -r 44100 -c 1 -b 16 -t wav - synth 1 sine 660 fade 0.05 1 0.3 vol 0.5 |
  lame --quiet -b 64 - "$root/assets/sample/resource/sound.mp3"
