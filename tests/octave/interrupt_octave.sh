#!/usr/bin/env bash
# Ctrl-C in a real Octave: starts check_interrupt.m in octave-cli, waits for
# its long call to start (a marker file), sends a signal other than Ctrl-C
# (SIGCHLD, as when a child process ends), which must not stop the call, and
# then SIGINT, after which the call must end within a second and Octave go
# on. Every wait is bounded; the Octave process is killed if it overstays.
# Usage: interrupt_octave.sh OCTAVE_CLI MODULE_DIR SCRIPT_DIR WORK_DIR [MODULE]
# (MODULE: the module whose long call is interrupted, quorlex unless given.)
set -euo pipefail
octave=$1 module_dir=$2 script_dir=$3 work=$4 name=${5:-quorlex}
mkdir -p "$work"
marker=$work/started times=$work/ended log=$work/octave.log
rm -f "$marker" "$times" "$log"

"$octave" --norc --no-history --quiet --no-window-system --eval \
  "addpath('$module_dir'); addpath('$script_dir'); check_interrupt('$marker', '$times', '$name')" \
  >"$log" 2>&1 &
pid=$!
fail() {
  echo "FAIL: $*"
  kill -KILL "$pid" 2>/dev/null || true
  echo "--- Octave's output:"
  cat "$log"
  exit 1
}
# Waits up to $1 tenths of a second for Octave to exit; true when it did.
exited_within() {
  for ((i = 0; i < $1; ++i)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

for ((i = 0; i < 600; ++i)); do
  [[ -e $marker ]] && break
  kill -0 "$pid" 2>/dev/null || fail "Octave ended before the call started"
  sleep 0.1
done
[[ -e $marker ]] || fail "the call did not start within 60 s"
sleep 2
kill -CHLD "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "Octave ended before SIGINT"
sent=$(date +%s.%N)
kill -INT "$pid"
exited_within 300 || fail "Octave still running 30 s after SIGINT"
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || fail "Octave exited with status $status"
[[ -s $times ]] || fail "no time of the call's end"
ended=$(cat "$times")
cat "$log"
awk -v sent="$sent" -v ended="$ended" 'BEGIN {
  delay = ended - sent
  printf "the call ended %.3f s after SIGINT\n", delay
  exit !(delay >= 0 && delay < 1)
}' || fail "the call did not end within a second of SIGINT (nor after SIGCHLD)"
grep -q '^carried on after the interrupt$' "$log" || fail "Octave did not carry on"
