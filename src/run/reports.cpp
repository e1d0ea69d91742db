// The console lines that frame the phases: banner, usage, and the two reports.
#include "run/reports.h"

#include "run/clock.h"

namespace morvante {

// Prints the fixed texts and the two timed reports. The instant printBoundingReport returns is
// handed on to printClosingReport, so both phases share one boundary.
void printBanner(Console& console) {
    console.rule(',');
    console.line("MORVANTE 1.0");
    console.rule('\'');
}

void printUsage(Console& console) {
    console.line("Usage: MORVANTE file[.NFF] [-?]");
    console.rule(kDotRule);
    console.line("Ops: -bn = No bounding volumes");
    console.line("     -bs = Use bounding spheres");
    console.line("     -bb = Use bounding boxes");
}

// The time runs from startTime to the clock reading here, so it covers all work since then, not
// bounding alone. The last line is left open; the tracing phase begins with its own line end.
std::uint32_t printBoundingReport(Console& console, std::uint32_t startTime, BoundingMode mode,
                                  const BoundingCounts& counts) {
    console.write("time: ");
    const std::uint32_t boundedTime = readClock();
    console.printDecimal(boundedTime - startTime);
    console.write(" s");
    if (allowsSpheres(mode)) {
        console.write("\r\nBounding spheres: ");
        console.printDecimal(counts.spheres);
    }
    if (allowsBoxes(mode)) {
        console.write("\r\nBounding boxes: ");
        console.printDecimal(counts.boxes);
    }
    return boundedTime;
}

// One reading of the clock serves both figures, so the two phase times add up to the total: start
// 100, bounded 107 and finish 130 give 7 s, 23 s and 30 s.
void printClosingReport(Console& console, std::uint32_t startTime, std::uint32_t boundedTime) {
    console.write("time: ");
    const std::uint32_t finishTime = readClock();
    console.printDecimal(finishTime - boundedTime);
    console.write(" s\r\nTotal time: ");
    console.printDecimal(finishTime - startTime);
    console.line(" s");
    console.rule(kDotRule);
}

}  // namespace morvante
