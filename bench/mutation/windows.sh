#!/usr/bin/env bash
# Runs mutate.py over the WGL backend on the Windows build (MinGW-w64), its
# tests under Wine: the WGL backend's suite and the render target's pixel
# tests on WGL. One worker by default (each keeps a Wine prefix of its own,
# booted at its first test run, and an Xvfb screen of depth 16, on which
# Mesa draws into pixel buffers of 8 bits per channel with alpha).
# SAMPLE (default 0: all), SEED, WORKERS, JOBS, RESULTS, ONLY, AGAIN and MINUTES as
# in areas.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."

results=${RESULTS:-build-mutation/results}
mkdir -p "$results"
root=${TMPDIR:-/tmp}/qel-mutation-windows

test_command='WINEPREFIX={tree}/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" ctest --test-dir {tree} -R "^windows_(wgl_backend|render_target_pixel)_tests$" -j {jobs} --stop-on-failure'

python3 bench/mutation/mutate.py platform/window_gl/wgl_backend.cpp \
  --worker-root "$root" --workers "${WORKERS:-1}" --jobs "${JOBS:-2}" \
  --sample "${SAMPLE:-0}" --seed "${SEED:-1}" --timeout 300 --xvfb 1024x768x16 \
  --cmake-option=-DCMAKE_BUILD_TYPE=Release --cmake-option=-DQEL_BUILD_TESTS=ON \
  --cmake-option="-DCMAKE_TOOLCHAIN_FILE=$(pwd)/cmake/mingw-w64.cmake" \
  --targets windows_wgl_backend_tests windows_render_target_pixel_tests \
  --test-command "$test_command" --results "$results/wgl.jsonl" ${ONLY:+--only "$ONLY"} ${AGAIN:+--again} \
  ${MINUTES:+--minutes "$MINUTES"}
status=$?
for prefix in "$root"/w*/wine; do
  [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
done
exit $status
