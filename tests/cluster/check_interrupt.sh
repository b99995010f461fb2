#!/usr/bin/env bash
# Ctrl-C (SIGINT to the client's process group, as a terminal sends it) and
# SIGTERM at each stage of a client's call: while it writes its inputs,
# while sbatch waits for a stopped controller, and while it waits for its
# job, once, and twice and five times in a row (with munge stopped, so
# that the cancel is slow and a Ctrl-C may end scancel before it sent
# anything). Each time the client ends with an error
# and no task of a quorlex_nn job is left in the queue; before the job is
# surely submitted, its directory is gone too.
# Arguments: a scratch folder, the cluster's state folder, then the
# client's command (which gets "slow" or "big" and its job directory).
set -euo pipefail
jobs=$1
state=$2
shift 2
rm -rf "$jobs"
mkdir -p "$jobs"
controller=$(cat "$state/run/slurmctld.pid")
munge=$(cat "$state/pid/munge")

# The jobs of quorlex_nn clients in the queue (their names hold a token).
our_jobs() { squeue -h -o '%i %j' | awk '$2 ~ /^quorlex_nn/ {print $1}' | sort -u | tr '\n' ' '; }
running() { [[ -n $(squeue -h -t R -o '%j' | grep '^quorlex_nn') ]]; }

# name | inputs | when to act | what to send | what is stopped (the
# controller from the start, munge at the signals; until 1 s after them)
# | whether the directory must go
cases=(
  "waiting|slow|running|INT|nothing|kept"
  "waiting, two Ctrl-C 0.06 s apart|slow|running|INT INT|nothing|kept"
  "waiting, two Ctrl-C 0.06 s apart, munge slow|slow|running|INT INT|munge|kept"
  "waiting, five Ctrl-C 0.06 s apart, munge slow|slow|running|INT INT INT INT INT|munge|kept"
  "waiting, SIGTERM|slow|running|TERM|nothing|kept"
  "writing the inputs|big|writing|INT|nothing|gone"
  "sbatch waiting for a stopped controller|slow|sbatch|INT|controller|gone"
)
number=0
for case in "${cases[@]}"; do
  IFS='|' read -r name inputs when signals stopped directory_after <<<"$case"
  number=$((number + 1))
  directory=$jobs/case-$number
  log=$jobs/client-$number.log
  fail() {
    echo "cluster_interrupt: $name: $*" >&2
    kill -CONT "$controller" "$munge" 2>/dev/null || true
    kill -KILL -- "-$client" 2>/dev/null || true
    cat "$log" >&2
    exit 1
  }
  [[ $stopped != controller ]] || kill -STOP "$controller"
  # Job control puts the client in a process group of its own, which is
  # what a terminal sends Ctrl-C to.
  set -m
  "$@" "$inputs" "$directory" >"$log" 2>&1 &
  client=$!
  set +m
  deadline=$((SECONDS + 60))
  until case $when in
          running) running ;;
          writing) [[ -f $directory/search.bin ]] ;;
          sbatch) [[ -f $directory/task.txt ]] && sleep 0.5 ;;
        esac; do
    ((SECONDS < deadline)) || fail "the client did not reach the stage within 60 s"
    kill -0 "$client" 2>/dev/null || fail "the client ended before the stage"
    sleep 0.02
  done
  [[ $when != writing || ! -f $directory/task.txt ]] || fail "the inputs were written before the signal"
  [[ $stopped != munge ]] || kill -STOP "$munge"
  first=1
  for signal in $signals; do
    ((first)) || sleep 0.06
    first=0
    # The client may have ended already.
    if [[ $signal == INT ]]; then kill -INT -- "-$client"; else kill -TERM "$client"; fi 2>/dev/null || true
  done
  if [[ $stopped != nothing ]]; then
    sleep 1
    kill -CONT "$controller" "$munge"
  fi
  for _ in $(seq 600); do
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$client" 2>/dev/null && fail "the client still runs 60 s after the signal"
  status=0
  wait "$client" || status=$?
  ((status != 0)) || fail "the client ended normally"
  # A submission the stopped controller took late would show by now.
  sleep 2
  left=$(our_jobs)
  [[ -z $left ]] || fail "jobs $left are still in the queue"
  if [[ $directory_after == gone && -e $directory ]]; then
    fail "the job directory was left: $(ls "$directory" | tr '\n' ' ')"
  fi
  echo "$name ($signals): the client ended (status $status), no job left in the queue, the job directory $directory_after"
done
