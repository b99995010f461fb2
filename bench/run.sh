#!/usr/bin/env bash
# The benchmark: builds it (Release, in build-bench/), runs the reference, the
# fast kernels and the peers on each workload, prints the table and writes
# bench/results/ratios.png; then the whole calls, their phases in C++ and the
# calls in Octave, ours against the straightforward code; then each row's
# nearest neighbour on one thread and on all (bench/results/neighbours.txt),
# the product filter against the scans and the peers (bench/results/filter.txt),
# the matrix profile against the window matrix (bench/results/profile.txt),
# quorlex_nn's whole calls in Octave (bench/neighbours.sh) and quorlex_nn over
# a throwaway Slurm cluster (bench/cluster.sh). Takes a long while; not part
# of the tests. Options (one at a time):
#   --only <text>              only the scan workloads whose name holds <text>
#   --only whole               only quorlex's whole calls
#   --neighbours [--rows N]    only quorlex_nn's whole calls
#   --cluster [--rows N] [--repeats N]   only quorlex_nn and quorlex_mp over Slurm
#   --filter [--runs N] [--scale F] [--threads N] [--only <text>]
#                              only the product filter's benchmark: quorlex_nn's
#                              filter and scans, FAISS on 1, 2, 4, 8 and all
#                              threads and the Octave expression on 1 and all,
#                              one table (bench/results/filter.txt); --scale F
#                              multiplies every row count (F < 1 for a quick
#                              look), --runs the medians' runs (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-deps.sh bench/packages.txt

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORLEX_TESTS=OFF -DQUORLEX_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
# The product filter's benchmark, its peers reading the rows from files here.
filter_benchmark() (
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  build-bench/bench/bench_filter "$@" "$work" build-bench/bench/faiss_peer bench/octave_peer.m \
    | tee bench/results/filter.txt
)

mkdir -p bench/results
case "${1:-}" in
  --filter) shift; filter_benchmark "$@"; exit ;;
  --neighbours) shift; exec bash bench/neighbours.sh "$@" ;;
  --cluster) shift; exec bash bench/cluster.sh "$@" ;;
esac

out=bench/results
mkdir -p "$out"
only=""
[[ "${1:-}" == "--only" ]] && only="${2:-}"

if [[ "$only" != "whole" ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  build-bench/bench/bench_scan "$@" "$work" bench/octave_peer.m build-bench/bench/faiss_peer \
    build-bench/octave | tee "$out/results.txt"
  cp "$work/ratios.dat" "$out/ratios.dat"
  gnuplot -e "datafile='$out/ratios.dat'; outfile='$out/ratios.png'" bench/ratios.gp
  echo "plot: $out/ratios.png"
fi

if [[ -z "$only" || "$only" == "whole" ]]; then
  echo
  build-bench/bench/bench_phases | tee "$out/phases.txt"
  echo
  OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 octave-cli --norc --no-window-system -q \
    bench/octave_whole_calls.m build-bench/octave | tee "$out/whole_calls.txt"
fi

if [[ -z "$only" ]]; then
  # Each row's nearest neighbour in one call, on one thread and on all.
  build-bench/bench/bench_neighbours | tee "$out/neighbours.txt"
  # The product filter against the scans with early abandoning off and on
  # and the peers.
  filter_benchmark
  # The matrix profile on one thread and on all, against the window matrix.
  build-bench/bench/bench_profile | tee "$out/profile.txt"
  bash bench/neighbours.sh
  bash bench/cluster.sh
fi
