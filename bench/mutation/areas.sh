#!/usr/bin/env bash
# Runs mutate.py over the areas it was written for: the host's run code, the
# host's core and the window-system layer (GLX and the fake; WGL with
# windows.sh). Usage: bench/mutation/areas.sh [area...] (default: all three);
# SAMPLE, SEED, WORKERS, JOBS, RESULTS, ONLY (a file of mutant ids to run
# instead of a sample), AGAIN (set: test mutants already in the results
# again) and MINUTES (per area: take no new mutant after that long)
# override the defaults below. A file named frozen in the worker root
# (/tmp/qel-mutation) keeps the source copies as they are, e.g. to measure
# the tests as they were while new ones are being written.
set -euo pipefail
cd "$(dirname "$0")/../.."

sample=${SAMPLE:-100}
seed=${SEED:-1}
workers=${WORKERS:-2}
jobs=${JOBS:-2}
results=${RESULTS:-build-mutation/results}
mkdir -p "$results"

# The suites over this code: the host's, the graph runs', the render
# target's and the host's drawing (the GLX code is the host's offscreen
# context too). The trees build
# these programs (and what they load) only.
programs=(
  tests/host/host_tests
  tests/run/graph_file_tests tests/run/graph_validation_tests tests/run/graph_run_tests
  tests/run/render_texture_run_tests tests/run/live_run_tests tests/run/osc_run_tests
  tests/run/window_controls_tests
  tests/render_target/render_target_tests tests/render_target/render_target_pixel_tests
  tests/render/render_unit_tests tests/render/render_pixel_tests tests/render/render_window_tests
)
targets=()
for p in "${programs[@]}"; do targets+=("$(basename "$p")"); done
targets+=(qel-host)

# Cheap suites first (no cost data: ctest keeps their order), and the first
# failure ends the run.
test_command='rm -f {tree}/Testing/Temporary/CTestCostData.txt; ctest --test-dir {tree} -R {tests} -j {jobs} --stop-on-failure'

area_sources() {
  case "$1" in
    run) ls host/run/*.cpp ;;
    core) ls host/core/*.cpp ;;
    window_gl) echo platform/window_gl/fake_backend.cpp platform/window_gl/glx.cpp \
                    platform/window_gl/glx_backend.cpp platform/window_gl/gl_extension_flags.cpp ;;
    *) echo "unknown area: $1 (run, core, window_gl)" >&2; exit 2 ;;
  esac
}

areas=("$@")
[ ${#areas[@]} -gt 0 ] || areas=(window_gl core run)
for area in "${areas[@]}"; do
  echo "== $area"
  # shellcheck disable=SC2046
  python3 bench/mutation/mutate.py $(area_sources "$area") \
    --workers "$workers" --jobs "$jobs" --sample "$sample" --seed "$seed" --timeout 240 \
    --targets "${targets[@]}" --test-executables "${programs[@]}" \
    --test-command "$test_command" --results "$results/$area.jsonl" ${ONLY:+--only "$ONLY"} ${AGAIN:+--again} ${MINUTES:+--minutes "$MINUTES"}
done
