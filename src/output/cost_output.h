// The cost picture's file (--cost PATH): a temporary file beside PATH, made before tracing so
// that a path that cannot take it is refused then, and filled and renamed to PATH once the
// image is whole. A failed run or a signal removes it.
#pragma once

#include <string>

#include "io/pending_files.h"
#include "io/platform_files.h"
#include "output/cost_picture.h"
#include "output/output_failure.h"
#include "output/temporary_file.h"

namespace morvante {

class CostOutput {
   public:
    // `currentFile` is the run's one open file, which the cost picture's file takes while it is
    // written.
    CostOutput(const FileSystem& files, int& currentFile, OutputFailureSeam onFailure,
               PendingFiles* pending = nullptr)
        : file_(files, currentFile, onFailure, pending) {}
    // A temporary file still there is removed: the run ended before the picture was whole.
    ~CostOutput();
    CostOutput(const CostOutput&) = delete;
    CostOutput& operator=(const CostOutput&) = delete;

    // Makes the temporary file beside `path` and closes it again; a failed create goes to the
    // seam. With `keep` false it is removed at once: the create was only tried (--check).
    void reserve(const std::string& path, bool keep = true);

    // With no file open: the picture into the temporary file, which then takes the path's
    // name. A failed write or rename goes to the seam, and leaves no file behind.
    void write(const CostPicture& picture, CostPngWriter writer);

   private:
    TemporaryFile file_;
};

}  // namespace morvante
