// The end of a run that SIGINT, SIGTERM or SIGHUP brings: the files it was writing that would
// be left unfinished are removed, and the process ends by that signal (status 128 + its
// number in a shell). The image file beside the scene stays as far as it was written.
#pragma once

#include "io/pending_files.h"

namespace morvante {

// For the rest of the process; `pending` must live as long. Called once, before any file is
// made.
void removePendingFilesOnSignals(PendingFiles& pending);

}  // namespace morvante
