// Where the picture goes: the file the run names, or a PNG there, written through a temporary
// file that takes the path's name only once it is whole.
#pragma once

#include <memory>
#include <string>

#include "io/io_buffer.h"
#include "io/pending_files.h"
#include "io/platform_files.h"
#include "output/image_encoder.h"
#include "output/output_failure.h"
#include "output/temporary_file.h"

namespace morvante {

class ImageOutput {
   public:
    // `currentFile` is the run's one open file: the picture's file takes that place.
    // The files it is writing go into `pending` (nullptr: nowhere) until they are whole.
    ImageOutput(const FileSystem& files, int& currentFile, OutputFailureSeam onFailure,
                PendingFiles* pending = nullptr)
        : files_(files),
          currentFile_(currentFile),
          onFailure_(onFailure),
          pending_(pending),
          png_(files, currentFile, onFailure, pending) {}
    ~ImageOutput();
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    // Creates the file at `path`, emptying one that is there; with `makeEncoder`, a temporary
    // file beside it instead, which the encoder's output goes to, and which a failed run or a
    // signal removes. A signal removes the file at `path` too when `goesOnSignal`. A failed
    // create goes to the seam. No file may be open.
    void create(const std::string& path, ImageEncoderMaker makeEncoder, bool goesOnSignal = false);

    // Whether create(path, ...) would succeed, found without emptying a file or leaving one
    // behind; a refusal goes to the seam as create's would.
    void check(const std::string& path, bool encoded);

    // The buffer's writes go through the encoder, when there is one; its short writes go to
    // the seam here, where the temporary file is known.
    void attach(IoBuffer& buffer);

    // After the buffer's last write: the encoder's end is written and the temporary file
    // takes its name. A failure goes to the seam, and leaves no file behind.
    void finish();

   private:
    static std::size_t takeBytes(void* self, const std::byte* from, std::size_t count);
    static void shortWrite(void* self);
    [[noreturn]] void failWrite();

    const FileSystem& files_;
    int& currentFile_;
    OutputFailureSeam onFailure_;
    PendingFiles* pending_;
    int pendingSlot_ = PendingFiles::kNone;  // the plain file's, which a signal removes
    TemporaryFile png_;                      // the encoder's file until it is whole
    std::unique_ptr<ImageEncoder> encoder_;
};

}  // namespace morvante
