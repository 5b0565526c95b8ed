#!/usr/bin/env bash
# Soak run of the render-texture path: many long qel-host runs of a graph
# with a render texture, several at once on shared cores, each counted as
# survived (exit status 0) or not. Prints one line per run and the total.
#
#   bench/soak/render_texture_soak.sh [options]
#     --host PATH      qel-host to run (default: build/host/qel-host of this tree)
#     --graph FILE     graph file (default: examples/blobs_on_particles.json)
#     --runs N         runs in all (default 16)
#     --parallel P     runs at once (default 4)
#     --frames F       frames a run (default 25000)
#     --size WxH       image size (default 64x64)
#     --cores LIST     cores to pin to, taken two at a time round the list,
#                      so that with P > LIST/2 runs share cores (default 0,1,2,3)
#     --keep DIR       keep each run's log in DIR (default: a temporary folder,
#                      removed at the end unless a run failed)
#     --lp-threads N   llvmpipe's rasteriser threads, LP_NUM_THREADS=N (default:
#                      unset, qel-host's own choice, which is 0: rasterising on
#                      the drawing thread; 1 and up bring back the threads)
#
# Each run gets LP_NUM_THREADS as asked (unset by default), its own output
# folder, removed after the run, and, when DISPLAY is not set,
# the host's own private Xvfb. The exit status is 0 when every run survived.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

host=$root/build/host/qel-host
graph=$root/examples/blobs_on_particles.json
runs=16
parallel=4
frames=25000
size=64x64
cores=0,1,2,3
keep=
lp_threads=

while [ $# -gt 0 ]; do
  case "$1" in
    --host) host=$2; shift 2 ;;
    --graph) graph=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --lp-threads) lp_threads=$2; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "render_texture_soak: unknown option '$1' (--help lists them)" >&2; exit 2 ;;
  esac
done

for n in "$runs" "$parallel" "$frames"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "render_texture_soak: counts must be whole numbers from 1, not '$n'" >&2; exit 2; }
done
[[ -z "$lp_threads" || "$lp_threads" =~ ^[0-9]+$ ]] || { echo "render_texture_soak: --lp-threads takes a whole number, not '$lp_threads'" >&2; exit 2; }
[ -x "$host" ] || { echo "render_texture_soak: no qel-host at $host: build first (cmake --build build)" >&2; exit 2; }
[ -f "$graph" ] || { echo "render_texture_soak: no graph file $graph" >&2; exit 2; }

IFS=, read -r -a core_list <<< "$cores"
pairs=$(( ${#core_list[@]} / 2 ))
[ "$pairs" -ge 1 ] || { echo "render_texture_soak: --cores needs at least two cores" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/render_texture_soak.XXXXXX")
logs=${keep:-$work/logs}
mkdir -p "$logs"

one_run() {  # <index>: runs the host once, prints its line, leaves its status in status_<index>
  local k=$1 pair=$(( $1 % pairs ))
  local pin="${core_list[$((2 * pair))]},${core_list[$((2 * pair + 1))]}"
  local started=$SECONDS status
  local environment=(env -u LP_NUM_THREADS)
  [ -n "$lp_threads" ] && environment=(env LP_NUM_THREADS="$lp_threads")
  "${environment[@]}" taskset -c "$pin" "$host" run "$graph" --frames "$frames" --size "$size" \
    --out "$work/out_$k" > "$logs/run_$k.log" 2>&1
  status=$?
  rm -rf "$work/out_$k"
  echo "$status" > "$work/status_$k"
  printf 'run %3d  cores %-7s  status %3d  %4d s\n' "$k" "$pin" "$status" $(( SECONDS - started ))
}

echo "render_texture_soak: $runs runs of $graph, $frames frames at $size, $parallel at once on cores $cores, LP_NUM_THREADS=${lp_threads:-unset, as qel-host chooses}"
started=$SECONDS
for (( k = 1; k <= runs; k++ )); do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  one_run "$k" &
done
wait

survived=0
for (( k = 1; k <= runs; k++ )); do
  [ "$(cat "$work/status_$k" 2>/dev/null)" = 0 ] && survived=$(( survived + 1 ))
done
echo "render_texture_soak: $survived of $runs runs survived $frames frames ($(( SECONDS - started )) s)"
if [ -z "$keep" ] && [ "$survived" -ne "$runs" ]; then
  echo "render_texture_soak: the logs of the runs are in $logs"
  rm -f "$work"/status_*
else
  rm -rf "$work"
fi
[ "$survived" -eq "$runs" ]
