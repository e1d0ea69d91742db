// Where the picture goes: the file the run names, or a PNG there, written through a temporary
// file that takes the path's name only once it is whole.
#pragma once

#include <memory>
#include <string>

#include "io/io_buffer.h"
#include "io/pending_files.h"
#include "io/platform_files.h"
#include "output/image_encoder.h"

namespace morvante {

// Why the picture's file could not be made, written or named.
struct OutputFailure {
    bool writeFellShort = false;  // a write or the encoder failed; otherwise a create or rename
    DosError error = DosError::accessDenied;  // of the create or rename that failed
    std::string reason;                       // what the host or the encoder said
};

// Ends the run: the handler does not return.
struct OutputFailureSeam {
    void (*handler)(void* context, const OutputFailure& failure) = nullptr;
    void* context = nullptr;
};

class ImageOutput {
   public:
    // `currentFile` is the run's one open file: the picture's file takes that place.
    // The files it is writing go into `pending` (nullptr: nowhere) until they are whole.
    ImageOutput(const FileSystem& files, int& currentFile, OutputFailureSeam onFailure,
                PendingFiles* pending = nullptr)
        : files_(files), currentFile_(currentFile), onFailure_(onFailure), pending_(pending) {}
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

    // The encoder's file while it is not whole; empty otherwise.
    const std::string& temporaryPath() const { return temporary_; }

   private:
    static std::size_t takeBytes(void* self, const std::byte* from, std::size_t count);
    static std::size_t writeToFile(void* self, const std::byte* from, std::size_t count);
    static void shortWrite(void* self);
    [[noreturn]] void failWrite();
    [[noreturn]] void fail(const OutputFailure& failure);
    void discardTemporary();
    void keepUntilWhole(const std::string& path, PendingFiles::Removed when);
    void whole();

    const FileSystem& files_;
    int& currentFile_;
    OutputFailureSeam onFailure_;
    std::string path_;
    std::string temporary_;  // the encoder's file until it is whole; empty for the plain file
    std::unique_ptr<ImageEncoder> encoder_;
    bool fileFellShort_ = false;
    int writeError_ = 0;
    PendingFiles* pending_;
    int pendingSlot_ = PendingFiles::kNone;
};

}  // namespace morvante
