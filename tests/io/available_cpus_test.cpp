// The default thread count: the affinity mask, lowered by a cgroup CPU quota read from files
// laid out here as a host or a container would have them.
#include "io/available_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

TEST(CpusOfQuota, WholeCpusRoundedUpAndNoneForNoLimit) {
    struct Case {
        // Signed for the -1 row, and wider than 32 bits for the row of 1000000000000.
        long long quota;
        long long period;
        std::uint32_t cpus;
    };
    const Case cases[] = {
        {100000, 100000, 1},      {150000, 100000, 2}, {50000, 100000, 1}, {1, 100000, 1},
        {400000, 100000, 4},      {-1, 100000, 0},     {0, 100000, 0},     {100000, 0, 0},
        {1000000000000, 1, 1024},  // no more than -j allows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.quota << " / " << c.period);
        EXPECT_EQ(cpusOfQuota(c.quota, c.period), c.cpus);
    }
}

TEST(CpuMax, ReadsQuotaAndPeriod) {
    struct Case {
        const char* text;
        std::uint32_t cpus;
    };
    // The quota comes first, then the period, and the line feed at the end may be missing: "250000
    // 100000" is 2.5 and gives 3. Text without both numbers counts as no limit, so a lone quota
    // gives 0.
    const Case cases[] = {{"max 100000\n", 0},  {"200000 100000\n", 2},
                          {"250000 100000", 3}, {"", 0},
                          {"junk\n", 0},        {"100000\n", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cpuMaxCpus(c.text), c.cpus);
    }
}

// Files below a fake root, by path relative to it.
struct QuotaCase {
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits or underscores.
    const char* name;
    // Pairs of path and contents. A path must not start with a slash: joined to the root, an
    // absolute path would replace it and the file would land outside the temporary directory.
    std::vector<std::pair<std::string, std::string>> files;
    std::uint32_t cpus;
};

void PrintTo(const QuotaCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<QuotaCase> quotaCases() {
    const std::string v2Self = "proc/self/cgroup";
    // In the V1 rows the quota and the period come from two files: 250000 over 100000 gives 3, and
    // a quota without its period gives 0. V1JointMount names /docker/abc but has files only at the
    // mount itself, so 100000 / 50000 = 2 must come from there. V1OtherControllerOnly would give 1
    // if its cpuset line were taken for cpu.
    return {
        {"Nothing", {}, 0},
        // A container with its own cgroup namespace: its cgroup is the mount's root.
        {"V2ContainerLimit", {{v2Self, "0::/\n"}, {"sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 3},
        {"V2ContainerNoLimit", {{v2Self, "0::/\n"}, {"sys/fs/cgroup/cpu.max", "max 100000\n"}}, 0},
        // A host: the process's own cgroup and those above it; the tightest counts.
        {"V2NestedParentTighter",
         {{v2Self, "0::/app.slice/run.scope\n"},
          {"sys/fs/cgroup/app.slice/run.scope/cpu.max", "800000 100000\n"},
          {"sys/fs/cgroup/app.slice/cpu.max", "200000 100000\n"}},
         2},
        {"V2NestedChildTighter",
         {{v2Self, "0::/app.slice/run.scope\n"},
          {"sys/fs/cgroup/app.slice/run.scope/cpu.max", "150000 100000\n"},
          {"sys/fs/cgroup/app.slice/cpu.max", "max 100000\n"}},
         2},
        // The kernel names a path that the container's mount does not show.
        {"V2PathNotUnderTheMount",
         {{v2Self, "0::/docker/abc\n"}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         1},
        {"V2NoMembershipFile", {{"sys/fs/cgroup/cpu.max", "500000 100000\n"}}, 5},
        {"V1Limit",
         {{v2Self, "4:memory:/x\n1:cpu:/x\n0::/\n"},
          {"sys/fs/cgroup/cpu/x/cpu.cfs_quota_us", "250000\n"},
          {"sys/fs/cgroup/cpu/x/cpu.cfs_period_us", "100000\n"}},
         3},
        {"V1NoLimit",
         {{v2Self, "2:cpuacct:/\n1:cpu:/\n0::/\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         0},
        {"V1JointMount",
         {{v2Self, "3:cpu,cpuacct:/docker/abc\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "50000\n"}},
         2},
        {"V1PeriodMissing",
         {{v2Self, "1:cpu:/\n"}, {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"}},
         0},
        {"V1OtherControllerOnly",
         {{v2Self, "5:cpuset:/\n"},
          {"sys/fs/cgroup/cpuset/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpuset/cpu.cfs_period_us", "100000\n"}},
         0},
        {"GarbageMembership", {{v2Self, "nonsense\n::\n"}}, 0},
    };
}

class CgroupQuota : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(CgroupQuota, TightestLimitInWholeCpus) {
    const QuotaCase& c = GetParam();
    // Each row gets a root of its own, so no file of one row can lower the result of another.
    TempDir root;
    for (const auto& [path, text] : c.files) {
        const fs::path file = root.path() / path;
        // Makes the whole chain of parents and accepts one that is already there, as when a row's
        // quota and period share a directory.
        fs::create_directories(file.parent_path());
        writeFile(file.string(), text);
    }
    EXPECT_EQ(cgroupQuotaCpus(root.path().string()), c.cpus);
}

INSTANTIATE_TEST_SUITE_P(Cases, CgroupQuota, ::testing::ValuesIn(quotaCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DefaultThreadCount, TheAffinityMaskAtMost) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Stops the test here on failure, since the set would still be empty and the upper bound below
    // would be 0.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const auto mask = static_cast<std::uint32_t>(CPU_COUNT(&set));
    EXPECT_EQ(affinityCpus(), mask);
    // Only bounds are checked, because a quota on the machine running the test may lower the count
    // below the mask.
    const std::uint32_t threads = defaultThreadCount();
    EXPECT_GE(threads, 1u);
    EXPECT_LE(threads, mask);
}

// A child that may run on one CPU alone gets one thread by default.
TEST(DefaultThreadCount, FollowsANarrowedMask) {
    // The statement runs in a child process, so the narrowed mask does not reach the tests that
    // follow. The one CPU is picked from the current mask because CPU 0 need not be in it. Exit
    // codes tell the failures apart: 2 for reading the mask, 3 for setting it, 1 for a wrong
    // count.
    EXPECT_EXIT(
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            if (sched_getaffinity(0, sizeof set, &set) != 0)
                std::_Exit(2);
            int first = 0;
            while (!CPU_ISSET(first, &set)) ++first;
            CPU_ZERO(&set);
            CPU_SET(first, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                std::_Exit(3);
            std::_Exit(defaultThreadCount() == 1 && affinityCpus() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvante::testing
