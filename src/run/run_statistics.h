// The block -v prints on standard error after the closing report.
#pragma once

#include <cstdint>
#include <string>

#include "render/trace_counts.h"

namespace morvante {

struct RunStatistics {
    std::uint32_t threads = 1;    // that traced rows
    TraceCounts counts;           // summed over them
    double tracingSeconds = 0.0;  // wall time of the tracing phase, the last write included
    std::uint64_t peakResidentKiB = 0;
};

// One "name: value" line each, LF ends, in this order:
//   threads: 15
//   primary rays: 262144
//   shadow rays: 786432
//   reflected rays: 0
//   refracted rays: 0
//   object tests per ray: 7382.00
//   volume tests per ray: 2.00
//   tracing time: 12.345 s
//   rays per second: 84938
//   peak resident memory: 9876 KiB
// Tests per ray divide by the rays of every kind; "rays per second" reads "-" when the
// tracing took no measurable time.
std::string formatStatistics(const RunStatistics& statistics);

// The process's peak resident memory so far, from getrusage; 0 when the host does not say.
std::uint64_t peakResidentKiB();

}  // namespace morvante
