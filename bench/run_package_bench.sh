#!/usr/bin/env bash
# Builds and runs the package benchmark: our pack + encrypt and decrypt + extract next to
# zip -r -0, zip -r -n, 7zz a -p -mx=0 -mhe=on / 7zz x and cp -r, each write with an fsync, on a
# media tree of about 200 MB and on 20,000 small files; ratios per round (see
# bench_package.cpp). Needs zip, unzip and 7zz (scripts/setup).
#   bench/run_package_bench.sh [BUILD_FOLDER] [--size-mb N] [--small-files N] [--rounds N] [--cold]
#   bench/run_package_bench.sh [BUILD_FOLDER] --peak-mb 2048     peak memory at 2 GB
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target bench_package

work="$(mktemp -d "${TMPDIR:-/tmp}/bench_package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bin/bench_package" "$work/run" "$@"
