#!/usr/bin/env bash
# Clients started at the same moment in one folder, seeded alike: four
# with the default job directory each get their own answer and leave no
# folder behind; three given the same job directory: one runs, the others
# are refused.
# Arguments: a scratch folder, then the client's command (which gets the
# scratch folder, a client number and "default" or a directory name).
set -euo pipefail
jobs=$1
shift
rm -rf "$jobs"
mkdir -p "$jobs"
pids=()
for number in 1 2 3 4 5 6 7; do
  directory=default
  ((number <= 4)) || directory=shared
  "$@" "$jobs" "$number" "$directory" >"$jobs/client-$number.log" 2>&1 &
  pids+=($!)
done
deadline=$((SECONDS + 120))
until [[ $(ls "$jobs" | grep -c '^ready-') -eq ${#pids[@]} ]]; do
  ((SECONDS < deadline)) || { echo "check_concurrent: the clients were not ready within 120 s" >&2; exit 1; }
  sleep 0.05
done
touch "$jobs/go"
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
cat "$jobs"/client-*.log
((failed == 0)) || { echo "check_concurrent: a client failed" >&2; exit 1; }
own=$(cat "$jobs"/client-[1-4].log | grep -c ": own answer$" || true)
[[ $own -eq 4 ]] || { echo "check_concurrent: $own of 4 clients got their own answer" >&2; exit 1; }
made=$(cat "$jobs"/client-[5-7].log | grep -c ": own answer$" || true)
refused=$(cat "$jobs"/client-[5-7].log | grep -c ": refused$" || true)
[[ $made -eq 1 && $refused -eq 2 ]] || {
  echo "check_concurrent: one job directory for three clients: $made ran, $refused refused" >&2; exit 1; }
left=$(cd "$jobs" && ls -d quorlex_nn-* 2>/dev/null || true)
[[ -z $left ]] || { echo "check_concurrent: left behind: $left" >&2; exit 1; }
echo "7 clients at once, seeded alike: 4 with default job directories each got its own answer and left nothing; of 3 sharing one name, 1 ran and 2 were refused"
