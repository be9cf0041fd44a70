#!/usr/bin/env bash
# Saving and publishing a generated creative of about 200 MB opened in the editor's core, next
# to zip -r of the same tree: medians of several runs, each run its own process under
# /usr/bin/time -v for the peak memory.
#   bench/run_save_publish_bench.sh [BUILD_FOLDER] [--size-mb N] [--repeat N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
size_mb=200
repeat=5
while [ $# -gt 1 ]; do
  case "$1" in
    --size-mb) size_mb="$2" ;;
    --repeat) repeat="$2" ;;
  esac
  shift 2
done

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja
# Publishing packs the player that lies beside the program.
cmake --build "$build" --target bench_save_publish play
bench="$build/bin/bench_save_publish"

work="$(mktemp -d "${TMPDIR:-/tmp}/bench_save_publish.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$bench" make "$work" "$size_mb"
cp "$work/creative.qmf" "$work/pristine.qmf"
echo "creative: $(du -sm "$work/creative" | cut -f1) MB in $(find "$work/creative" -type f | wc -l) files; package $(du -m "$work/creative.qmf" | cut -f1) MB; $repeat runs each, medians"

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# The highest peak of the runs, MB.
peak_mb() { awk '$2 > m {m=$2} END {print m/1024}' "$1"; }

# Runs "$@" under time -v; appends "wall_seconds peak_kib" to $1.
timed() {
  local out="$1"
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/step.txt"
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  echo "$wall $rss" >> "$out"
}

printf "%-34s %9s %9s %10s %10s\n" "step" "open s" "step s" "process s" "peak MB"
for step in save publish; do
  : > "$work/$step.runs"
  : > "$work/$step.inner"
  for _ in $(seq "$repeat"); do
    cp "$work/pristine.qmf" "$work/creative.qmf"
    sync
    timed "$work/$step.runs" "$bench" "$step" "$work"
    awk -v s="$step" '$1=="open" {o=$2} $1==s {t=$2} END {print o, t}' "$work/step.txt" >> "$work/$step.inner"
  done
  printf "%-34s %9.2f %9.2f %10.2f %10.1f\n" "editor core: open, then $step" \
    "$(cut -d' ' -f1 "$work/$step.inner" | median)" "$(cut -d' ' -f2 "$work/$step.inner" | median)" \
    "$(cut -d' ' -f1 "$work/$step.runs" | median)" \
    "$(peak_mb "$work/$step.runs")"
done

: > "$work/zip.runs"
for _ in $(seq "$repeat"); do
  rm -f "$work/ref.zip"
  (cd "$work/creative" && timed "$work/zip.runs" zip -q -r "$work/ref.zip" .)
done
printf "%-34s %9s %9s %10.2f %10.1f\n" "zip -r of the same tree" "-" "-" \
  "$(cut -d' ' -f1 "$work/zip.runs" | median)" \
  "$(peak_mb "$work/zip.runs")"
