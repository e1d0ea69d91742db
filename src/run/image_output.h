// Where the picture goes: the image file beside the scene, the path "-o" gives, or a PNG
// there, written through a temporary file that takes the path's name only once it is whole.
#pragma once

#include <memory>
#include <string>

#include "io/image_encoder.h"
#include "io/io_buffer.h"
#include "run/finish_run.h"
#include "run/options.h"

namespace morvante {

class ImageOutput {
   public:
    // Closes the scene and creates the picture's file; a path that names the scene itself,
    // or a failed create, ends the run with "Access denied!". `makePng` makes the encoder a
    // path ending in ".png" asks for.
    ImageOutput(RunServices& run, const std::string& sceneName, const Options& options,
                ImageEncoderMaker makePng);
    ~ImageOutput();
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    // The buffer's writes go through the encoder, when there is one; its short writes end
    // the run here, where the temporary file is known.
    void attach(IoBuffer& buffer);

    // After the buffer's last write: the encoder's end is written and the temporary file
    // takes its name. A failure ends the run, and leaves no file behind.
    void finish();

   private:
    static std::size_t takeBytes(void* self, const std::byte* from, std::size_t count);
    static std::size_t writeToFile(void* self, const std::byte* from, std::size_t count);
    static void shortWrite(void* self);
    [[noreturn]] void failWrite();
    void discardTemporary();

    RunServices& run_;
    std::string path_;
    std::string temporary_;  // the PNG's file until it is whole; empty for the image file
    std::unique_ptr<ImageEncoder> encoder_;
    bool fileFellShort_ = false;
    int writeError_ = 0;
};

// The reason a failed open or create gives: the host's, or the DOS error's meaning.
std::string reasonFor(const OpenResult& failed);

}  // namespace morvante
