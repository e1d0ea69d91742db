// Which kernel the accelerated walks run.
#include "accel/walk_kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace morvante {

// Defined by the kernels' own translation units.
extern const KernelEntries sse2WalkEntries;
extern const KernelEntries avx2WalkEntries;

namespace {

// Baseline first, best last: runnableKernels cuts this to its first entry where AVX2 is lacking,
// and chooseWalkKernel takes the last entry as the best.
constexpr WalkKernel kKernels[] = {WalkKernel::sse2, WalkKernel::avx2};

}  // namespace

const char* kernelName(WalkKernel kernel) {
    return kernel == WalkKernel::avx2 ? "avx2" : "sse2";
}

bool kernelRuns(WalkKernel kernel) {
    if (kernel == WalkKernel::sse2)
        return true;  // every x86-64 processor has SSE2
    // Checks the processor's AVX2 bit and that the operating system saves the wide registers.
    return __builtin_cpu_supports("avx2") != 0;
}

std::span<const WalkKernel> runnableKernels() {
    // Both spans view the static table, so they stay valid for the whole run and are never empty.
    return kernelRuns(WalkKernel::avx2) ? std::span<const WalkKernel>(kKernels)
                                        : std::span<const WalkKernel>(kKernels, 1);
}

std::optional<WalkKernel> chooseWalkKernel(const char* forced, std::string& error) {
    return chooseWalkKernel(forced, runnableKernels(), error);
}

std::optional<WalkKernel> chooseWalkKernel(const char* forced, std::span<const WalkKernel> runnable,
                                           std::string& error) {
    // back() needs at least one kernel in `runnable`.
    if (forced == nullptr || *forced == '\0')
        return runnable.back();
    for (const WalkKernel kernel : kKernels) {
        // The whole name must match, case included: "AVX2" matches neither kernel and ends at the
        // last error below.
        if (std::strcmp(forced, kernelName(kernel)) != 0)
            continue;
        // A known name still has to be in the caller's list: "avx2" with only sse2 listed gives
        // the error below, not sse2.
        if (std::find(runnable.begin(), runnable.end(), kernel) != runnable.end())
            return kernel;
        error = std::string(kWalkKernelVariable) + "=" + forced +
                ": this processor does not run that kernel";
        return std::nullopt;
    }
    error = std::string(kWalkKernelVariable) + " must be sse2 or avx2, not \"" + forced + "\"";
    return std::nullopt;
}

WalkKernel walkKernelFromEnvironment() {
    std::string error;
    // The message in `error` is dropped here, so a misspelt name silently gets the best kernel.
    return chooseWalkKernel(std::getenv(kWalkKernelVariable), error)
        .value_or(runnableKernels().back());
}

const KernelEntries& kernelEntries(WalkKernel kernel) {
    // Does not ask kernelRuns: the caller passes a kernel already found runnable.
    return kernel == WalkKernel::avx2 ? avx2WalkEntries : sse2WalkEntries;
}

}  // namespace morvante
