// How many threads a run uses when -j does not say: the CPUs this process may run on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvante {

// No run takes more threads than this, whatever the host has.
inline constexpr std::uint32_t kMostThreads = 1024;

// The CPUs of the process's affinity mask, lowered by a cgroup CPU quota when one is set
// (v2 cpu.max, or v1 cpu.cfs_quota_us over cpu.cfs_period_us); at least 1, at most 1024.
std::uint32_t defaultThreadCount();

// The parts, for tests.

// The CPUs in the affinity mask; 0 when the host does not say.
std::uint32_t affinityCpus();

// Whole CPUs a quota of `quota` per `period` allows, rounded up; 0 for no limit (a quota
// that is not positive, or a period that is not).
std::uint32_t cpusOfQuota(long long quota, long long period);

// The tightest CPU quota on this process's cgroup and those above it, in whole CPUs, read
// below `root` ("" for the host's own /proc and /sys); 0 when none is set or none can be read.
std::uint32_t cgroupQuotaCpus(const std::string& root);

// One file's limit: a cgroup v2 cpu.max ("max 100000", "150000 100000"), 0 for none.
std::uint32_t cpuMaxCpus(std::string_view text);

}  // namespace morvante
