#!/usr/bin/env bash
# Builds and runs the package benchmark: pack + encrypt and decrypt + extract of a generated
# creative of about 200 MB, next to zip -r and unzip on the same tree.
#   bench/run_package_bench.sh [BUILD_FOLDER] [--size-mb N] [--repeat N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target bench_package

work="$(mktemp -d "${TMPDIR:-/tmp}/bench_package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bin/bench_package" "$work/run" "$@"
