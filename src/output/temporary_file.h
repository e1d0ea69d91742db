// A picture's file written under a free name beside its path, which takes the path's name only
// once it is whole: until then it is pending, so that a failed run or a signal removes it, and
// a failure of its own removes it before going to the seam.
#pragma once

#include <cstddef>
#include <string>

#include "io/byte_sink.h"
#include "io/pending_files.h"
#include "io/platform_files.h"
#include "output/output_failure.h"

namespace morvante {

class TemporaryFile {
   public:
    // `currentFile` is the run's one open file: the temporary file takes that place while open.
    // `pending` (nullptr: nowhere) holds it until it is whole.
    TemporaryFile(const FileSystem& files, int& currentFile, OutputFailureSeam onFailure,
                  PendingFiles* pending)
        : files_(files), currentFile_(currentFile), onFailure_(onFailure), pending_(pending) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file beside `path` and leaves it open; a failed create goes to the seam.
    // No file may be open.
    void create(const std::string& path);

    // Opens the created file again, emptied; a failure removes it and goes to the seam.
    // No file may be open.
    void reopenEmpty();

    // Writes to the open file, noting a short write and its errno for failWrite.
    ByteSink sink() { return {writeToFile, this}; }

    void close();

    // Closes the file and gives it the path's name; a failed rename removes it and goes to
    // the seam.
    void replacePath();

    // A write failed: the file is removed, and the seam told the host's reason for a short
    // write, or else `otherwise` (what the writer said).
    [[noreturn]] void failWrite(const std::string& otherwise);

    // Closes the file if it is open and removes it; it is no longer pending.
    void discard();

    // Removes the file if it is still there, leaving the open file alone.
    void removeLeftover();

   private:
    static std::size_t writeToFile(void* self, const std::byte* from, std::size_t count);

    const FileSystem& files_;
    int& currentFile_;
    OutputFailureSeam onFailure_;
    PendingFiles* pending_;
    int pendingSlot_ = PendingFiles::kNone;
    std::string path_;
    std::string temporary_;  // empty while there is no file
    bool fileFellShort_ = false;
    int writeError_ = 0;
};

}  // namespace morvante
