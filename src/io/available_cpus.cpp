// How many threads a run uses when -j does not say: the CPUs this process may run on.
#include "io/available_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace morvante {

namespace {

// The whole of a small file; false when it cannot be read.
bool readSmallFile(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A signed whole number after blanks, up to the next blank or the end.
bool readNumber(std::string_view& text, long long& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{})
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

std::uint32_t quotaFileCpus(const std::string& quotaPath, const std::string& periodPath) {
    std::string quotaText;
    std::string periodText;
    if (!readSmallFile(quotaPath, quotaText) || !readSmallFile(periodPath, periodText))
        return 0;
    std::string_view quotaView = quotaText;
    std::string_view periodView = periodText;
    long long quota = 0;
    long long period = 0;
    if (!readNumber(quotaView, quota) || !readNumber(periodView, period))
        return 0;
    return cpusOfQuota(quota, period);
}

// The smaller limit of two, 0 meaning none.
std::uint32_t tighter(std::uint32_t a, std::uint32_t b) {
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    return std::min(a, b);
}

// `path` ("/a/b") and each directory above it, "" last: a limit may be set on any of them,
// and inside a container the path the kernel names may not exist below the mount at all.
std::vector<std::string> pathAndAncestors(std::string path) {
    std::vector<std::string> paths;
    while (!path.empty() && path.back() == '/') path.pop_back();
    for (;;) {
        paths.push_back(path);
        if (path.empty())
            return paths;
        path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
}

bool listsController(std::string_view controllers, std::string_view wanted) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == wanted)
            return true;
        if (comma == std::string_view::npos)
            return false;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::uint32_t cpusOfQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0)
        return 0;
    const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<std::uint32_t>(std::min<long long>(cpus, kMostThreads));
}

std::uint32_t cpuMaxCpus(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.starts_with("max"))
        return 0;
    long long quota = 0;
    long long period = 0;
    if (!readNumber(text, quota) || !readNumber(text, period))
        return 0;
    return cpusOfQuota(quota, period);
}

std::uint32_t cgroupQuotaCpus(const std::string& root) {
    std::string membership;
    if (!readSmallFile(root + "/proc/self/cgroup", membership))
        membership.clear();
    const std::string cgroupRoot = root + "/sys/fs/cgroup";
    std::uint32_t cpus = 0;
    bool sawV2 = false;
    std::istringstream lines(membership);
    // Lines read "id:controllers:path"; v2 has id 0 and no controllers.
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            sawV2 = true;
            for (const std::string& at : pathAndAncestors(path)) {
                std::string text;
                if (readSmallFile(cgroupRoot + at + "/cpu.max", text))
                    cpus = tighter(cpus, cpuMaxCpus(text));
            }
        } else if (listsController(controllers, "cpu")) {
            // The v1 cpu controller is mounted under its own name, or with cpuacct.
            for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"}) {
                for (const std::string& at : pathAndAncestors(path)) {
                    std::string dir = cgroupRoot;
                    dir.append(mount).append(at);
                    cpus = tighter(
                        cpus, quotaFileCpus(dir + "/cpu.cfs_quota_us", dir + "/cpu.cfs_period_us"));
                }
            }
        }
    }
    if (!sawV2) {
        // No membership to go by: a container's own cgroup v2 sits at the mount itself.
        std::string text;
        if (readSmallFile(cgroupRoot + "/cpu.max", text))
            cpus = tighter(cpus, cpuMaxCpus(text));
    }
    return cpus;
}

std::uint32_t affinityCpus() {
    // The mask may be wider than cpu_set_t on a host with many CPUs: grow it until it fits.
    for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int result = sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const bool tooSmall = result != 0 && errno == EINVAL;
        CPU_FREE(set);
        if (!tooSmall)
            return static_cast<std::uint32_t>(count);
    }
    return 0;
}

std::uint32_t defaultThreadCount() {
    std::uint32_t cpus = affinityCpus();
    if (cpus == 0)
        cpus = std::thread::hardware_concurrency();
    cpus = tighter(cpus, cgroupQuotaCpus(""));
    return std::clamp(cpus, 1u, kMostThreads);
}

}  // namespace morvante
