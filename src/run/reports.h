// The console lines that frame the phases: banner, usage, and the two reports.
#pragma once

#include <cstdint>

#include "accel/bounding_builder.h"
#include "run/console.h"

namespace morvante {

void printBanner(Console& console);
void printUsage(Console& console);

// Continues the "Parsing " line: "time: N s", then the counts the mode allows.
// Returns boundedTime.
std::uint32_t printBoundingReport(Console& console, std::uint32_t startTime, BoundingMode mode,
                                  const BoundingCounts& counts);

// Continues the "Tracing " line: its time, the total, a rule.
void printClosingReport(Console& console, std::uint32_t startTime, std::uint32_t boundedTime);

}  // namespace morvante
