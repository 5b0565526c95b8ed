#!/usr/bin/env bash
# Runs every benchmark program of a build (build/bench/<area>/bench_*) in turn.
# Each program prints Google Benchmark's table followed by its own ratios.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
found=0
for exe in "$build"/bench/*/bench_*; do
  [ -x "$exe" ] || continue
  found=1
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2
done
[ "$found" -eq 1 ] || echo "no benchmark programs in $build/bench" >&2
