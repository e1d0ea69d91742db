# shellcheck shell=bash
# The start every Slurm test shares, sourced after it has set `nodes` and `cpus`: skips
# (exit 77) where the cluster cannot run, makes the work directory `work`, starts the
# throwaway cluster and stops it, and removes the directory, on the way out.

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "slurmd and munged run as root here, and this is not root"
needed=(munged slurmctld slurmd sbatch scontrol sinfo squeue scancel python3)
[ "$nodes" = 1 ] || needed+=(ip nsenter)
for program in "${needed[@]}"; do
    command -v "$program" >/dev/null || skip "$program not found (apt-get install slurm-wlm munge)"
done

# shellcheck source=slurm_cluster.sh
source "$(dirname "${BASH_SOURCE[0]}")/slurm_cluster.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvante-slurm.XXXXXX")
finish() {
    cluster_stop
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

set +e
cluster_start "$work/cluster" "$cpus" "$nodes"
up=$?
set -e
[ "$up" != 2 ] || skip "network namespaces cannot be made here"
[ "$up" = 0 ]
