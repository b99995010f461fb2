#!/usr/bin/env bash
# A throwaway Slurm cluster on this machine, for the cluster tests and the
# benchmark: munge with a key made here, a controller and three nodes, each
# in its own network namespace on a bridge made here, every file under one
# state folder.
#
#   cluster.sh up STATE [CPUS]   start it (CPUS per node, default 2; partition
#                                main has every node, one n1, two n1 and n2);
#                                exits 77 with the reason when this machine
#                                cannot host it
#   cluster.sh down STATE        stop every process by pid, remove every
#                                namespace, link and file (safe to repeat)
#   cluster.sh run STATE CMD..   run CMD as a client, in the controller's
#                                namespace, with SLURM_CONF set, once every
#                                node is up and idle (as wait-idle)
#   cluster.sh kill-node STATE N     SIGKILL every process of node N
#   cluster.sh kill-controller STATE SIGKILL slurmctld (by its own pid file)
#   cluster.sh start-controller STATE  start slurmctld again, on its saved state
#   cluster.sh start-node STATE N    start node N's slurmd again
#   cluster.sh wait-idle STATE       start the nodes that are not running;
#                                    wait until all are idle and the queue empty
#
# Addresses: a private subnet that exists only inside the namespaces; the
# bridge in the root namespace has none, so nothing here reaches further.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
command=${1:?usage: cluster.sh up|down|run|kill-node|start-node|kill-controller|start-controller|wait-idle STATE ...}
state=${2:?usage: cluster.sh $command STATE ...}
shift 2
mkdir -p "$state"
state=$(cd "$state" && pwd)

nodes=(n1 n2 n3)
subnet=10.213.47
controller=qxctl
# Names of links and namespaces: short (15 characters at most for a link)
# and tied to this state folder, so two folders never share one.
tag=$(printf '%s' "$state" | md5sum | cut -c1-6)
bridge=qxb$tag

netns_of() { echo "qx$tag-$1"; }
veth_of() { echo "qx$tag$1"; }     # root namespace end; eth0 inside
address_of() {
  case $1 in
    "$controller") echo "$subnet.1" ;;
    n*) echo "$subnet.$((10 + ${1#n}))" ;;
  esac
}

skip() { echo "cluster: skipped: $*" >&2; exit 77; }

# Runs "$@" in namespace NAME with its own host name and its own view of
# /etc/hosts and /etc/resolv.conf (not `ip netns exec`, which remounts /sys
# and leaves slurmd without /sys/fs/cgroup).
in_namespace() {
  local name=$1
  shift
  nsenter --net="/run/netns/$(netns_of "$name")" \
    unshare --uts --mount --propagation private \
    sh -c 'hostname "$1"; mount --bind "$2/hosts" /etc/hosts; mount --bind "$2/resolv.conf" /etc/resolv.conf; shift 2; exec "$@"' \
    in_namespace "$name" "$state" "$@"
}

wait_for() {  # SECONDS DESCRIPTION COMMAND..: polls COMMAND until it succeeds
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "cluster: $what not within $seconds s" >&2
      return 1
    fi
    sleep 0.2
  done
}

start_slurmctld() {
  in_namespace "$controller" slurmctld -D -i -f "$state/slurm.conf" \
    </dev/null >>"$state/log/slurmctld.out" 2>&1 &
  echo $! >"$state/pid/slurmctld"
  wait_for 20 "slurmctld answering" client scontrol ping
}

start_slurmd() {
  local node=$1
  in_namespace "$node" env SLURM_CONF="$state/slurm.conf" \
    slurmd -D -N "$node" -f "$state/slurm.conf" </dev/null >>"$state/log/slurmd-$node.out" 2>&1 &
  echo $! >"$state/pid/slurmd-$node"
}

# Whether process PID runs (a zombie whose parent is gone counts as ended).
alive() {
  local status
  status=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n $status && $status != Z ]]
}

stop_pid_file() {  # SIGTERM, then SIGKILL after 5 s, the process of a pid file
  local file=$1 pid
  [[ -f $file ]] || return 0
  pid=$(cat "$file")
  if alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      alive "$pid" || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

# SIGKILL to every process of namespace NS until none is left: a process
# may start a child between the listing and the kill (slurmd a step).
kill_namespace_processes() {
  local ns=$1 pids
  [[ -e /run/netns/$ns ]] || return 0
  for _ in $(seq 50); do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [[ -z $pids ]] && return 0
    kill -KILL $pids 2>/dev/null || true
    sleep 0.1
  done
  echo "cluster: processes of $ns still run after 5 s: $pids" >&2
  return 1
}

down() {
  local name
  for name in "$controller" "${nodes[@]}"; do
    stop_pid_file "$state/pid/slurmd-$name"
  done
  stop_pid_file "$state/pid/slurmctld"
  for name in "$controller" "${nodes[@]}"; do
    kill_namespace_processes "$(netns_of "$name")"
    ip link del "$(veth_of "$name")" 2>/dev/null || true
    ip netns del "$(netns_of "$name")" 2>/dev/null || true
  done
  ip link del "$bridge" 2>/dev/null || true
  stop_pid_file "$state/pid/munge"
  stop_pid_file "$state/pid/munge-other"
  rm -rf "$state"
}

write_config() {
  local cpus=$1 node
  {
    echo "127.0.0.1 localhost"
    for node in "$controller" "${nodes[@]}"; do
      echo "$(address_of "$node") $node"
    done
  } >"$state/hosts"
  echo "options timeout:1 attempts:1" >"$state/resolv.conf"

  # The timeouts are short so that a lost node is noticed within seconds;
  # they must be set before the daemons start.
  cat >"$state/slurm.conf" <<EOF
ClusterName=quorlextest
SlurmctldHost=$controller($(address_of "$controller"))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$state/munge/socket,cred_expire=5
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/spool/%n
SlurmctldPidFile=$state/run/slurmctld.pid
SlurmdPidFile=$state/run/slurmd-%n.pid
SlurmctldLogFile=$state/log/slurmctld.log
SlurmdLogFile=$state/log/slurmd-%n.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0,bf_interval=1
MpiDefault=none
ReturnToService=2
SlurmdTimeout=2
SlurmctldTimeout=5
MessageTimeout=2
KillWait=2
MinJobAge=4
JobRequeue=1
MaxArraySize=1001
EOF
  for node in "${nodes[@]}"; do
    echo "NodeName=$node NodeAddr=$(address_of "$node") NodeHostname=$node CPUs=$cpus RealMemory=2000 State=UNKNOWN"
  done >>"$state/slurm.conf"
  {
    echo "PartitionName=main Nodes=$(IFS=,; echo "${nodes[*]}") Default=YES MaxTime=INFINITE State=UP"
    echo "PartitionName=one Nodes=${nodes[0]} MaxTime=INFINITE State=UP"
    echo "PartitionName=two Nodes=${nodes[0]},${nodes[1]} MaxTime=INFINITE State=UP"
  } >>"$state/slurm.conf"
  # The same cluster as a client with another munge key sees it.
  sed "s|socket=$state/munge/socket|socket=$state/munge-other/socket|" \
    "$state/slurm.conf" >"$state/slurm-other-key.conf"
}

start_munged() {  # NAME: a munged with a key of its own, its files in $state/NAME
  local dir=$state/$1
  mkdir -p "$dir"
  mungekey -c -k "$dir/key" >/dev/null
  chown -R munge:munge "$dir"
  chmod 755 "$dir"   # clients reach the socket inside
  chmod 400 "$dir/key"
  # munged goes to the background by itself once its socket is ready.
  runuser -u munge -- munged --key-file="$dir/key" --socket="$dir/socket" \
    --pid-file="$dir/pid" --log-file="$dir/log" --seed-file="$dir/seed" \
    </dev/null >>"$state/log/$1.out" 2>&1
  wait_for 10 "$1" test -s "$dir/pid"
  cp "$dir/pid" "$state/pid/$1"
}

make_namespace() {  # NAME: a namespace with a veth on the bridge, its address, no route out
  local name=$1 ns veth
  ns=$(netns_of "$name")
  veth=$(veth_of "$name")
  ip netns add "$ns"
  ip link add "$veth" type veth peer name eth0 netns "$ns"
  ip link set "$veth" master "$bridge" up
  ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "$(address_of "$name")/24" dev eth0
  ip -n "$ns" link set eth0 up
}

client() {
  SLURM_CONF=$state/slurm.conf in_namespace "$controller" "$@"
}

require_up() {
  [[ -f $state/pid/slurmctld ]] || skip "the test cluster is not up (see cluster_up)"
}

up() {
  local cpus=${1:-2} node
  [[ $(id -u) -eq 0 ]] || skip "needs root (network namespaces, munge, slurmd)"
  for program in slurmctld slurmd sbatch squeue scancel sinfo scontrol munged mungekey \
                 nsenter unshare ip runuser; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/packages.txt)"
  done
  id munge >/dev/null 2>&1 || skip "no munge user"
  ip netns add "qx$tag-probe" 2>/dev/null || skip "cannot make network namespaces here"
  ip netns del "qx$tag-probe"

  down   # whatever an interrupted run left
  mkdir -p "$state"/{pid,log,run,ctld,spool}
  # From here on, a failure leaves nothing behind.
  trap 'echo "cluster: start failed; slurmctld log:" >&2; tail -n 20 "$state/log/slurmctld.log" >&2 2>/dev/null; down' EXIT
  write_config "$cpus"
  start_munged munge
  start_munged munge-other

  ip link add "$bridge" type bridge
  ip link set "$bridge" up
  for node in "$controller" "${nodes[@]}"; do
    make_namespace "$node"
  done

  start_slurmctld
  for node in "${nodes[@]}"; do
    start_slurmd "$node"
  done
  wait_for 30 "three idle nodes" all_idle 3
  trap - EXIT
  echo "cluster: up in $SECONDS s: ${#nodes[@]} nodes of $cpus CPUs, state in $state"
}

all_idle() {  # COUNT: that many nodes idle
  [[ $(client sinfo -h -N -t idle -o %N | sort -u | wc -l) -eq $1 ]]
}

empty_queue() {
  [[ -z $(client squeue -h -o %i) ]]
}

# Every node running and idle, nothing queued (after a test that broke nodes).
wait_healthy() {
  local node
  for node in "${nodes[@]}"; do
    [[ -f $state/pid/slurmd-$node ]] || start_slurmd "$node"
  done
  wait_for 60 "three idle nodes" all_idle 3
  wait_for 30 "an empty queue" empty_queue
}

node_argument() {
  local node=${1:?node name}
  [[ " ${nodes[*]} " == *" $node "* ]] || { echo "cluster: no node $node" >&2; exit 2; }
  echo "$node"
}

case $command in
  up) up "$@" ;;
  down) down; echo "cluster: down" ;;
  run)
    # Each test starts on a whole cluster, whatever the one before it broke.
    require_up
    wait_healthy
    client "$@" ;;
  kill-node)
    node=$(node_argument "${1:-}")
    kill_namespace_processes "$(netns_of "$node")"
    rm -f "$state/pid/slurmd-$node" ;;
  start-node)
    node=$(node_argument "${1:-}")
    start_slurmd "$node" ;;
  kill-controller)
    # Its own pid file: the pid of the process started may be a wrapper's.
    pid=$(cat "$state/run/slurmctld.pid")
    kill -KILL "$pid"
    wait_for 10 "slurmctld gone" eval '! alive "$pid"'
    rm -f "$state/pid/slurmctld" ;;
  start-controller) start_slurmctld ;;
  wait-idle) wait_healthy ;;
  *) echo "cluster: unknown command $command" >&2; exit 2 ;;
esac
