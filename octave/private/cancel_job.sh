#!/bin/sh
# Cancels every task of the job named $1 (a name no other job has: it
# holds the job's token) and waits until the queue shows none, for at most
# $2 seconds. Prints "confirmed" and exits 0 once squeue answers without a
# task of it; otherwise prints what squeue said last and exits 1.
# cancel_job.m runs it in a session of its own, which a Ctrl-C at the
# client's terminal does not reach: once started, it ends its work.
name=$1
deadline=$(($(date +%s) + $2))
while :; do
  if queued=$(squeue -h -n "$name" -o %i 2>&1) && [ -z "$queued" ]; then
    echo confirmed
    exit 0
  fi
  scancel -n "$name" >/dev/null 2>&1
  if [ "$(date +%s)" -ge "$deadline" ]; then
    printf '%s\n' "${queued:-squeue printed nothing}"
    exit 1
  fi
  sleep 0.2
done
