# A throwaway one-node Slurm cluster: munged, slurmctld and slurmd on loopback, with their
# configuration, state, sockets and logs in one temporary directory and ports of their own.
# Sourced by the Slurm tests; cluster_stop ends exactly the daemons cluster_start started.

cluster_pids=()

# A free TCP port on 127.0.0.1, as the kernel hands one out.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# cluster_start DIR CPUS: everything lives under DIR; the node offers CPUS processors.
cluster_start() {
    local dir=$1 cpus=$2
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

    local node ctld_port slurmd_port
    node=$(hostname -s)
    ctld_port=$(free_port)
    slurmd_port=$(free_port)
    while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done
    cat >"$dir/slurm.conf" <<CONF
ClusterName=morvantetest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=2
SlurmdParameters=config_overrides
MinJobAge=600
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=5
PlugStackConfig=$dir/plugstack.conf
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1000 State=UNKNOWN
PartitionName=morvante Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
    : >"$dir/plugstack.conf"
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -i -f "$SLURM_CONF" </dev/null >"$dir/log/slurmctld.out" 2>&1 &
    cluster_pids+=($!)
    slurmd -D -N "$node" -f "$SLURM_CONF" </dev/null >"$dir/log/slurmd.out" 2>&1 &
    cluster_pids+=($!)

    # Up when the node takes jobs; a minute is far more than a loaded machine needs.
    local tries
    for tries in $(seq 120); do
        if sinfo -h -N -o '%T' 2>/dev/null | grep -qx idle; then
            return 0
        fi
        sleep 0.5
    done
    echo "the test cluster did not come up; its logs:" >&2
    tail -n 20 "$dir"/log/* >&2
    return 1
}

# Cancels what is still queued, then ends the daemons this shell started, by their ids.
cluster_stop() {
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
