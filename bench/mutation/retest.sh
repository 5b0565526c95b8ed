#!/usr/bin/env bash
# Tests the survivors of an area's results again on the sources as they are
# now (after new tests were written), appending to the same results file;
# report.py then counts each mutant by its last result. Only the suites given
# run: a survivor already passed every other suite, and a suite that did not
# change cannot kill it now.
# usage: bench/mutation/retest.sh AREA PROGRAM... (programs relative to the
# build tree, e.g. tests/host/host_tests); WORKERS, JOBS and RESULTS as in
# areas.sh. The source copies are refreshed first (a frozen marker is removed).
set -euo pipefail
cd "$(dirname "$0")/../.."
area=$1
shift
results=${RESULTS:-build-mutation/results}
root=${TMPDIR:-/tmp}/qel-mutation
rm -f "$root/frozen"
survivors=$(mktemp)
trap 'rm -f "$survivors"' EXIT
python3 bench/mutation/report.py "$results/$area.jsonl" --survivor-lines > "$survivors"
sources=$(python3 -c 'import json,sys; print(" ".join(sorted({json.loads(l)["file"] for l in open(sys.argv[1])})))' "$survivors")
[ -n "$sources" ] || { echo "no survivors in $results/$area.jsonl"; exit 0; }
targets=()
for p in "$@"; do targets+=("$(basename "$p")"); done
targets+=(qel-host)
# shellcheck disable=SC2086
python3 bench/mutation/mutate.py $sources --only "$survivors" --again \
  --workers "${WORKERS:-2}" --jobs "${JOBS:-2}" --timeout 240 \
  --targets "${targets[@]}" --test-executables "$@" \
  --test-command 'rm -f {tree}/Testing/Temporary/CTestCostData.txt; ctest --test-dir {tree} -R {tests} -j {jobs} --stop-on-failure' \
  --results "$results/$area.jsonl"
