#!/usr/bin/env bash
# The benchmark: builds it (Release, in build-bench/), runs the reference, the
# fast kernels and the peers on each workload, prints the table and writes
# bench/results/ratios.png; then each row's nearest neighbour on one thread
# and on all (bench/results/neighbours.txt), and the matrix profile
# (bench/results/profile.txt). Takes a few minutes; not part
# of the tests.
# Arguments go to the benchmark: --only <text> runs only the workloads whose
# name holds <text>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-deps.sh bench/packages.txt

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORLEX_TESTS=OFF -DQUORLEX_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null

out=bench/results
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/bench_scan "$@" "$work" bench/octave_peer.m build-bench/bench/faiss_peer \
  build-bench/octave | tee "$out/results.txt"
cp "$work/ratios.dat" "$out/ratios.dat"
gnuplot -e "datafile='$out/ratios.dat'; outfile='$out/ratios.png'" bench/ratios.gp
echo "plot: $out/ratios.png"

# Each row's nearest neighbour in one call, on one thread and on all.
build-bench/bench/bench_neighbours | tee "$out/neighbours.txt"

# The matrix profile on one thread and on all, against the window matrix.
build-bench/bench/bench_profile | tee "$out/profile.txt"
