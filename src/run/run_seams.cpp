// How the file buffer's and the reader's failures end a run: the seams the run installs.
#include "run/run_seams.h"

#include <cerrno>

namespace morvante {

namespace {

// Turns failures met deep in reading and writing into the end of the run, or into a warning held
// for later. Each seam pairs a plain function with the address of the RunServices, which the
// function casts back from its context, so that object must outlive the seam. Messages name
// run.currentPath, which the phases must keep up to date.
constexpr std::string_view kAccessDenied = "\rAccess denied!\r\n\a";
constexpr std::uint8_t kEndOfFile = 0x1A;

// The high four bits pick the first digit and the low four the second: 0x1A gives 1 and 10, hence
// "0x1A".
std::string hexByte(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

void diskFull(void* context) {
    // errno is read first, before another call can change it.
    failDiskFull(*static_cast<RunServices*>(context), writeFailure(errno));
}

void outputFailed(void* context, const OutputFailure& failure) {
    RunServices& run = *static_cast<RunServices*>(context);
    // failDiskFull does not return, so the line below handles only the other failures, whose DOS
    // error number becomes the exit status.
    if (failure.writeFellShort)
        failDiskFull(run, failure.reason);
    failRun(run, kAccessDenied, static_cast<int>(failure.error), run.currentPath, failure.reason);
}

void syntaxError(void* context, const SyntaxError& error) {
    RunServices& run = *static_cast<RunServices*>(context);
    run.console.write("error in line ");
    run.console.printDecimal(error.lineNumber);
    std::string reason = "line " + std::to_string(error.lineNumber) + ": ";
    if (error.inputEnded) {
        // The unfinished text ends with the byte that ended the input, or with the "#" of a
        // comment that 0x1A ended.
        const bool endsInByte = !error.line.empty() && error.line.back() <= kEndOfFile;
        const auto text = endsInByte ? error.line.first(error.line.size() - 1) : error.line;
        // The warning must be given here, since failRun below ends the run before the parsing
        // phase reaches its own check.
        if (endsInByte && error.line.back() != kEndOfFile)
            warnOfCutInput(run, error.lineNumber + 1, error.line.back());
        reason += "the input ends";
        // Unfinished text stands on the line after the last line end.
        const std::string shown = shownLine(text);
        if (!shown.empty())
            reason +=
                " in line " + std::to_string(error.lineNumber + 1) + ", after \"" + shown + "\"";
    } else {
        reason += "\"" + shownLine(error.line) + "\"";
    }
    reason += ": expected ";
    reason += error.reason;
    failRun(run, kLineEnd, kExitFailure, run.currentPath, reason);
}

void sceneWarning(void* context, std::string_view text) {
    RunServices& run = *static_cast<RunServices*>(context);
    // Without diagnostics the warning is dropped and reading goes on.
    if (run.diagnostics != nullptr)
        run.diagnostics->reportAtEnd(run.currentPath, text);
}

}  // namespace

ShortWriteSeam diskFullSeam(RunServices& run) {
    return {diskFull, &run};
}

OutputFailureSeam outputFailureSeam(RunServices& run) {
    return {outputFailed, &run};
}

SyntaxErrorSeam syntaxErrorSeam(RunServices& run) {
    return {syntaxError, &run};
}

WarningSeam sceneWarningSeam(RunServices& run) {
    return {sceneWarning, &run};
}

void failDiskFull(RunServices& run, std::string_view reason) {
    failRun(run, "Disk full!\r\n\a", kExitFailure, run.currentPath, reason);
}

void warnOfCutInput(RunServices& run, std::uint32_t line, std::uint8_t byte) {
    if (run.diagnostics == nullptr)
        return;
    run.diagnostics->reportAtEnd(run.currentPath,
                                 "line " + std::to_string(line) + ": warning: the control byte " +
                                     hexByte(byte) +
                                     " ends the input there; the rest of the file is not read");
}

}  // namespace morvante
