#!/usr/bin/env bash
# Save and publish of the sample creative and of a generated one of about 200 MB, opened in
# the editor's core, beside packing the tree alone and zip -r -0 + fsync of it; ratios paired
# by round (see bench_save_publish.cpp). Publishing packs the `play` beside the bench program.
#   bench/run_save_publish_bench.sh [BUILD_FOLDER] [--size-mb N] [--rounds N] [--cold]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
size_mb=200
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mb) size_mb="$2"; shift ;;
    --rounds) extra+=(--rounds "$2"); shift ;;
    --cold) extra+=(--cold) ;;
  esac
  shift
done

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target bench_save_publish play sample_package
bench="$build/bin/bench_save_publish"

work="$(mktemp -d "${TMPDIR:-/tmp}/bench_save_publish.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "play beside the bench: $(du -h "$build/bin/play" | cut -f1)"
"$bench" make-from "$work/sample" "$build/sample/creative"
"$bench" run "$work/sample" 3 "${extra[@]}"
"$bench" make "$work/creative_${size_mb}mb" "$size_mb"
"$bench" run "$work/creative_${size_mb}mb" 2 "${extra[@]}"
