// How the file buffer's and the reader's failures end a run: the seams the run installs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "input/line_reader.h"
#include "input/shown_line.h"
#include "io/io_buffer.h"
#include "output/output_failure.h"
#include "run/finish_run.h"

namespace morvante {

// A short write prints "Disk full!" and the bell and ends the run with status 1; standard
// error names the image and what the host reported.
ShortWriteSeam diskFullSeam(RunServices& run);

// A syntax error prints "error in line N" after "Parsing " and ends the run with status 1;
// standard error names the scene, the line's text and what was expected there.
SyntaxErrorSeam syntaxErrorSeam(RunServices& run);

// A malformed scene line's warning, held for standard error at the end of the run.
WarningSeam sceneWarningSeam(RunServices& run);

// A picture's file that cannot be made or named prints "Access denied!" over the line it is on
// and ends the run with the DOS error code; a write of it that falls short prints "Disk full!"
// (status 1). Standard error names the file and the reason.
OutputFailureSeam outputFailureSeam(RunServices& run);

// "Disk full!" for a write that the run makes itself, with the reason standard error gives.
[[noreturn]] void failDiskFull(RunServices& run, std::string_view reason);

// Held for the end of the run: the input was cut short at `line` by the control `byte`
// (one other than the end-of-file byte 0x1A), and the rest of the scene was not read.
void warnOfCutInput(RunServices& run, std::uint32_t line, std::uint8_t byte);

}  // namespace morvante
