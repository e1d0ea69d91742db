// Where a joined image goes: a file that takes its name only once it is whole, or standard
// output; as the image file's bytes, or as a PNG of them when the name ends in ".png".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "output/image_encoder.h"

namespace morvante {

inline constexpr char kStandardStream[] = "-";

class JoinedImage {
   public:
    // "-": standard output, written at commit so that a refusal part-way writes nothing.
    // Any other path: a temporary file beside it is created at once. Throws JoinFault.
    explicit JoinedImage(std::string path);
    ~JoinedImage();
    JoinedImage(const JoinedImage&) = delete;
    JoinedImage& operator=(const JoinedImage&) = delete;

    // The image file's next bytes, header first.
    void write(const std::uint8_t* bytes, std::size_t count);

    // The whole image is on disk, or on standard output, under its name. Throws JoinFault.
    void commit();

   private:
    static std::size_t takeEncoded(void* self, const std::byte* from, std::size_t count);
    bool store(const std::byte* from, std::size_t count);  // false: writeError_ says why
    [[noreturn]] void failWrite(int error) const;

    std::string path_;
    std::string tempPath_;  // empty once renamed into place, or for standard output
    std::FILE* file_ = nullptr;
    std::vector<std::byte> memory_;  // standard output's bytes until commit
    std::unique_ptr<ImageEncoder> encoder_;
    int writeError_ = 0;
};

}  // namespace morvante
