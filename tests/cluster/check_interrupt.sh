#!/usr/bin/env bash
# Ctrl-C in a client that waits for its job: the client ends and the job is
# cancelled, gone from the queue.
# Arguments: a scratch folder, then the client's command (which gets the
# scratch folder as its last argument).
set -euo pipefail
jobs=$1
shift
rm -rf "$jobs"
mkdir -p "$jobs"

# Job control puts the client in a process group of its own, which is what
# a terminal sends Ctrl-C to.
set -m
"$@" "$jobs" >"$jobs/client.log" 2>&1 &
client=$!
fail() {
  echo "cluster_interrupt: $*" >&2
  kill -KILL -- "-$client" 2>/dev/null || true
  cat "$jobs/client.log" >&2
  exit 1
}

deadline=$((SECONDS + 60))
until [[ -n $(squeue -h -n quorlex_nn -t R -o %i) ]]; do
  ((SECONDS < deadline)) || fail "the client's job did not start within 60 s"
  sleep 0.2
done
job=$(squeue -h -n quorlex_nn -o %F | sort -u)
kill -INT -- "-$client"
for _ in $(seq 200); do
  kill -0 "$client" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$client" 2>/dev/null && fail "the client still runs 20 s after Ctrl-C"
status=0
wait "$client" || status=$?
((status != 0)) || fail "the client ended normally"
left=$(squeue -h -n quorlex_nn -o %i)
[[ -z $left ]] || fail "job $job is still in the queue after Ctrl-C: $left"
echo "Ctrl-C: the client ended (status $status) and job $job is gone from the queue"
