#!/bin/sh
# One task of a quorlex_nn job array. This text is fixed: it runs in the
# job directory, where sbatch was called (SLURM_SUBMIT_DIR), and where
# task.txt names, one a line, the host (octave or matlab), the host's
# program, and the folders of the package's functions and of the quorlex_nn
# module. Each value reaches the program as one argument, whatever
# characters it holds. Everything the task prints goes to log-B.txt there.
# A task writes nothing, not even its log, into a directory that does not
# hold its own job's token (token.txt, whose job is named quorlex_nn-TOKEN
# or quorlex_mp-TOKEN): a directory that is another job's, or whose client
# has cancelled the job.
set -eu
cd "$SLURM_SUBMIT_DIR"
token=
IFS= read -r token <token.txt || true
job=${SLURM_JOB_NAME-}
if [ -z "$token" ] || [ "${job#quorlex_*-}" != "$token" ]; then
  echo "quorlex_nn task: $SLURM_SUBMIT_DIR does not hold the token of job $job" >&2
  exit 1
fi
exec >"log-$SLURM_ARRAY_TASK_ID.txt" 2>&1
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
