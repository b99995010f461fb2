#!/usr/bin/env bash
# The benchmark of quorlex_nn: whole calls in Octave on 1, 2, 4, 8 and all
# threads, on the leave-one-out and the matrix-profile workloads, against the
# loops of quorlex calls, the Octave expression and FAISS (bench/neighbours.m
# says what each is). Prints the table and writes bench/results/nn_whole_calls.txt
# and nn_speedup.png (speed-up against the thread count). bench/run.sh
# builds build-bench/ and runs it after the scans' benchmark, or alone:
#   bash bench/run.sh --neighbours [--rows N]   (N rows in both workloads; 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=20000
if [[ "${1:-}" == --rows ]]; then rows=$2; fi

out=bench/results
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
octave=(octave-cli --norc --no-window-system -q --path tests/install bench/neighbours.m)
# A BLAS tuning inherited from the environment is dropped for the runs only.
runs_env=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE)

all=$(nproc)
threads=$(printf '%s\n' 1 2 4 8 "$all" | awk -v all="$all" '$1 <= all' | sort -nu)
echo "quorlex_nn benchmark: $rows rows, threads: $(echo $threads); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)" \
  | tee "$out/nn_whole_calls.txt"
# Other work on the machine takes cores from the many-thread runs: say how much.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/nn_whole_calls.txt"
"${octave[@]}" prepare "$work" "$rows"
for t in $threads; do
  echo "  $t thread(s)..."
  # The loops of quorlex calls run once, beside the one-thread call.
  "${runs_env[@]}" OMP_NUM_THREADS="$t" OPENBLAS_NUM_THREADS="$t" \
    "${octave[@]}" measure build-bench/octave "$work" "$rows" 3 "$([[ $t == 1 ]] && echo 1 || echo 0)" \
    > "$work/measure-$t.txt"
  if [[ "$(head -1 "$work/measure-$t.txt")" != "threads $t" ]]; then
    echo "Octave's nproc did not follow OMP_NUM_THREADS=$t: $(head -1 "$work/measure-$t.txt")" >&2
    exit 1
  fi
  "${runs_env[@]}" OMP_NUM_THREADS="$t" OPENBLAS_NUM_THREADS="$t" \
    build-bench/bench/faiss_peer --leave-one-out "$work/walks.bin" "$rows" 300 3 "$work/faiss-labels.bin" \
    | grep -v '^FAISS' > "$work/faiss-$t.txt"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/nn_whole_calls.txt"
"${octave[@]}" report "$work" "$rows" "$out" | tee -a "$out/nn_whole_calls.txt"
gnuplot -e "datafile='$out/nn_speedup.dat'; outfile='$out/nn_speedup.png'; cores=$all" bench/neighbours.gp
echo "plot: $out/nn_speedup.png"
