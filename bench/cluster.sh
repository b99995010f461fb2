#!/usr/bin/env bash
# quorlex_nn over Slurm on this machine: a leave-one-out over 20,000 random
# walks of 300 on 1, 2 and 3 nodes of the test cluster (tests/cluster/cluster.sh),
# each node 5 of the CPUs, one task of 5 CPUs per node, against one local
# quorlex_nn call, with where the time goes; then the matrix profile of a
# random walk of 2^21 values, windows of 256, as quorlex_mp_slurm on the 3
# nodes beside one local quorlex_mp call. Prints the tables and writes
# bench/results/cluster.txt. Needs root (network namespaces, munge, slurmd);
# elsewhere it says so and stops. bench/run.sh runs it after the others;
# `bash bench/run.sh --cluster` runs only it.
# Options: --rows N (default 20000), --repeats N (default 3, medians shown),
# --values N (the profile's series, default 2097152).
set -euo pipefail
cd "$(dirname "$0")/.."
rows=20000
repeats=3
values=2097152
while [[ $# -gt 0 ]]; do
  case $1 in
    --rows) rows=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --values) values=$2; shift 2 ;;
    *) echo "bench/cluster.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [[ $(id -u) -ne 0 ]]; then
  echo "cluster benchmark skipped: it needs root to start its cluster"
  exit 0
fi
[[ -d build-bench ]] || { echo "bench/cluster.sh: run bench/run.sh first (it builds build-bench/)" >&2; exit 1; }
cmake --build build-bench --target octave-package >/dev/null

# The nodes read the package and the job directories from this folder.
work=$PWD/build-bench/cluster
cluster=tests/cluster/cluster.sh
state=$work/state
rm -rf "$work"
mkdir -p "$work" bench/results
trap 'bash "$cluster" down "$state" >/dev/null; rm -rf "$work"' EXIT
octave=(octave-cli --norc --no-history --no-window-system --quiet --path "$PWD/tests/cluster" --path "$PWD/tests/install")
"${octave[@]}" tests/cluster/install_package.m "$PWD"/build-bench/quorlex-*.tar.gz "$work/package"
bash "$cluster" up "$state" 5
bash "$cluster" run "$state" "${octave[@]}" bench/cluster_bench.m "$work/package" "$work/jobs" \
  "$rows" "$repeats" "$values" | tee bench/results/cluster.txt
