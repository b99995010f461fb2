#!/bin/sh
# One task of a quorlex_nn job array. This text is fixed: sbatch starts it
# in the job directory (--chdir), where task.txt names, one a line, the host
# (octave or matlab), the host's program, and the folders of the package's
# functions and of the quorlex_nn module. Each value reaches the program as
# one argument, whatever characters it holds.
set -eu
{
  IFS= read -r host
  IFS= read -r program
  IFS= read -r functions
  IFS= read -r module
} <task.txt
case $host in
  octave)
    exec "$program" --norc --no-history --no-window-system --quiet \
      --path "$functions" --path "$module" --eval quorlex_nn_task ;;
  matlab)
    MATLABPATH=$functions:$module
    export MATLABPATH
    exec "$program" -batch quorlex_nn_task ;;
  *)
    echo "quorlex_nn task: unknown host '$host' in task.txt" >&2
    exit 1 ;;
esac
