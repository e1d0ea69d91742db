// How the file buffer's and the reader's failures end a run: the seams the run installs.
#pragma once

#include "input/line_reader.h"
#include "io/io_buffer.h"
#include "run/finish_run.h"

namespace morvante {

// A short write prints "Disk full!" and the bell and ends the run with status 1.
ShortWriteSeam diskFullSeam(RunServices& run);

// A syntax error prints "error in line N" after "Parsing " and ends the run with status 1.
SyntaxErrorSeam syntaxErrorSeam(RunServices& run);

}  // namespace morvante
