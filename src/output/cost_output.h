// The cost picture's file (--cost PATH): a temporary file beside PATH, made before tracing so
// that a path that cannot take it is refused then, and filled and renamed to PATH once the
// image is whole. A failed run or a signal removes it.
#pragma once

#include <string>

#include "io/pending_files.h"
#include "io/platform_files.h"
#include "output/cost_picture.h"
#include "output/image_output.h"

namespace morvante {

class CostOutput {
   public:
    // `currentFile` is the run's one open file, which the cost picture's file takes while it is
    // written.
    CostOutput(const FileSystem& files, int& currentFile, OutputFailureSeam onFailure,
               PendingFiles* pending = nullptr)
        : files_(files), currentFile_(currentFile), onFailure_(onFailure), pending_(pending) {}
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
    static std::size_t writeToFile(void* self, const std::byte* from, std::size_t count);
    [[noreturn]] void fail(const OutputFailure& failure);
    void discardTemporary();

    const FileSystem& files_;
    int& currentFile_;
    OutputFailureSeam onFailure_;
    PendingFiles* pending_;
    int pendingSlot_ = PendingFiles::kNone;
    std::string path_;
    std::string temporary_;
    bool fileFellShort_ = false;
    int writeError_ = 0;
};

}  // namespace morvante
