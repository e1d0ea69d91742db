# A throwaway Slurm cluster: munged, slurmctld and one slurmd on loopback, or one slurmd in
# each of several network namespaces of its own on a bridge of its own; configuration, state,
# sockets and logs in one temporary directory, ports of their own. Sourced by the Slurm tests;
# cluster_stop ends exactly the daemons cluster_start started and removes what it made.

cluster_pids=()
cluster_namespaces=()
cluster_bridge=""

# A free TCP port on 127.0.0.1, as the kernel hands one out.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# cluster_start DIR CPUS [NODES]: everything lives under DIR; each node offers CPUS
# processors. More than one node: each slurmd in a network namespace of its own. Returns 2
# when the namespaces cannot be made here, 1 when the cluster does not come up.
cluster_start() {
    local dir=$1 cpus=$2 nodes=${3:-1}
    cluster_dir=$dir
    mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
    chmod 700 "$dir/munge"
    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
    chmod 400 "$dir/munge/munge.key"
    munged --foreground --force --socket="$dir/munge/munge.socket" \
        --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" \
        --seed-file="$dir/munge/munged.seed" --log-file="$dir/log/munged.log" \
        </dev/null >"$dir/log/munged.out" 2>&1 &
    cluster_pids+=($!)

    local node ctld_port slurmd_port controller_addr node_lines nodes_list
    node=$(hostname -s)
    ctld_port=$(free_port)
    slurmd_port=$(free_port)
    while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done
    if [ "$nodes" = 1 ]; then
        controller_addr=127.0.0.1
        node_lines="NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1000 State=UNKNOWN"
        nodes_list=$node
    else
        cluster_network "$nodes" || return 2
        controller_addr=$cluster_subnet.1
        node_lines=""
        local k
        for (( k = 1; k <= nodes; k++ )); do
            node_lines+="NodeName=node$k NodeAddr=$cluster_subnet.$((10 + k)) CPUs=$cpus"
            node_lines+=" RealMemory=1000 State=UNKNOWN"$'\n'
        done
        nodes_list="node[1-$nodes]"
    fi
    # A requeued job may start again 5 s after it ended (cred_expire, 120 s by default) and
    # the scheduler looks at pending jobs every second or two, so that a test of retries waits
    # seconds where a default cluster waits minutes.
    cat >"$dir/slurm.conf" <<CONF
ClusterName=morvantetest
SlurmctldHost=$node($controller_addr)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket,cred_expire=5
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd-%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd-%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
SchedulerParameters=bf_interval=1,sched_interval=2
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=1
SlurmdParameters=config_overrides
MinJobAge=600
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=5
PlugStackConfig=$dir/plugstack.conf
$node_lines
PartitionName=morvante Nodes=$nodes_list Default=YES MaxTime=INFINITE State=UP
CONF
    : >"$dir/plugstack.conf"
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -i -f "$SLURM_CONF" </dev/null >"$dir/log/slurmctld.out" 2>&1 &
    cluster_pids+=($!)
    if [ "$nodes" = 1 ]; then
        mkdir -p "$dir/spool/$node"
        slurmd -D -N "$node" -f "$SLURM_CONF" </dev/null >"$dir/log/slurmd.out" 2>&1 &
        cluster_pids+=($!)
    else
        local k
        for (( k = 1; k <= nodes; k++ )); do
            # nsenter enters the network namespace alone (ip netns exec would mount a /sys
            # without cgroups, which slurmd needs) and becomes slurmd: $! is slurmd.
            mkdir -p "$dir/spool/node$k"
            nsenter --net="/run/netns/${cluster_namespaces[$((k - 1))]}" -- slurmd -D \
                -N "node$k" -f "$SLURM_CONF" </dev/null >"$dir/log/slurmd-node$k.out" 2>&1 &
            cluster_pids+=($!)
        done
    fi

    # Up when every node takes jobs; a minute is far more than a loaded machine needs.
    local tries
    for tries in $(seq 120); do
        if [ "$(sinfo -h -N -o '%T' 2>/dev/null | grep -cx idle)" = "$nodes" ]; then
            return 0
        fi
        sleep 0.5
    done
    echo "the test cluster did not come up; its logs:" >&2
    tail -n 20 "$dir"/log/* >&2
    return 1
}

# A bridge with the controller's address and one namespace per node on it, in a 10.x subnet
# no interface here uses yet; sets cluster_subnet. False when namespaces cannot be made.
cluster_network() {
    local nodes=$1 third k tag=$$
    for third in $(shuf -i 1-254); do
        ip -4 -o addr show | grep -q " 10\.213\.$third\." || break
    done
    cluster_subnet=10.213.$third
    cluster_bridge=mvbr$tag
    ip link add "$cluster_bridge" type bridge || { cluster_bridge=""; return 1; }
    ip addr add "$cluster_subnet.1/24" dev "$cluster_bridge"
    ip link set "$cluster_bridge" up
    for (( k = 1; k <= nodes; k++ )); do
        local ns=mvns$tag-$k
        ip netns add "$ns" || return 1
        cluster_namespaces+=("$ns")
        ip link add "mvh$tag-$k" type veth peer name "mvn$tag-$k" || return 1
        ip link set "mvh$tag-$k" master "$cluster_bridge" up
        ip link set "mvn$tag-$k" netns "$ns"
        ip -n "$ns" addr add "$cluster_subnet.$((10 + k))/24" dev "mvn$tag-$k"
        ip -n "$ns" link set "mvn$tag-$k" up
        ip -n "$ns" link set lo up
    done
}

# Cancels what is still queued, then ends the daemons this shell started, by their ids, and
# removes the namespaces and the bridge it made.
cluster_stop() {
    cluster_stop_daemons
    local ns k=0
    for ns in "${cluster_namespaces[@]}"; do
        k=$((k + 1))
        ip netns delete "$ns" 2>/dev/null || true
        ip link delete "mvh$$-$k" 2>/dev/null || true
    done
    cluster_namespaces=()
    if [ -n "$cluster_bridge" ]; then
        ip link delete "$cluster_bridge" 2>/dev/null || true
        cluster_bridge=""
    fi
}

cluster_stop_daemons() {
    [ ${#cluster_pids[@]} -gt 0 ] || return 0
    scancel --full --quiet --user="$(id -un)" 2>/dev/null || true
    local pid tries i
    for (( i = ${#cluster_pids[@]} - 1; i >= 0; i-- )); do
        pid=${cluster_pids[$i]}
        kill -TERM "$pid" 2>/dev/null || continue
        for tries in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    cluster_pids=()
}
