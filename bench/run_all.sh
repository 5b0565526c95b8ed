#!/usr/bin/env bash
# Runs every benchmark program of a build (build/bench/<area>/bench_*) in turn.
# Each program prints Google Benchmark's table followed by its own ratios,
# each with its target ("(target at most 1.10: within)"); the run ends with a
# summary of the targets met and missed. Benchmarks are measurements, not
# tests: a missed target is reported, and the exit status stays 0.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
found=0
within=0
printed=$(mktemp)
trap 'rm -f "$printed"' EXIT
missed=()
for exe in "$build"/bench/*/bench_*; do
  [ -x "$exe" ] || continue
  found=1
  name=$(basename "$exe")
  echo "== $name"
  "$exe" --benchmark_min_time=0.2 | tee "$printed"
  while IFS= read -r line; do
    case "$line" in
      *"(target at "*": within)"*) within=$((within + 1)) ;;
      *"(target at "*": missed)"*) missed+=("$name: $(echo "$line" | sed 's/^ *//')") ;;
    esac
  done < "$printed"
done
if [ "$found" -eq 0 ]; then
  echo "no benchmark programs in $build/bench" >&2
  exit 1
fi
echo "== summary: ${within} targets within, ${#missed[@]} missed"
for line in "${missed[@]}"; do
  echo "  missed: $line"
done
