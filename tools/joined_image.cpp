// Where a joined image goes: a file renamed into place once whole, or standard output.
#include "joined_image.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "io/platform_files.h"
#include "join_fault.h"
#include "output/image_names.h"
#include "output/png_encoder.h"

namespace morvante {

namespace {

// Gathers an image's bytes and gives them their name only when all are there. write hands them
// straight to store, or to the PNG encoder, whose output comes back through takeEncoded to the
// same store. store fills the temporary file, or memory for standard output. commit must come
// last: it finishes the encoder, then writes the memory out or syncs and renames the file.
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;

}  // namespace

JoinedImage::JoinedImage(std::string path) : path_(std::move(path)) {
    if (namesPng(path_))  // the renderer's own rule for "-o NAME.png"
        encoder_ = makePngEncoder({takeEncoded, this});
    if (path_ == kStandardStream)
        return;
    const OpenResult created = posixFileSystem.createBeside(path_.c_str(), tempPath_);
    if (created.fd < 0)
        throw JoinFault(path_ + ": cannot create: " + errnoText(created.errorNumber));
    file_ = ::fdopen(created.fd, "wb");
    // The destructor does not run when a constructor throws, so the descriptor and the temporary
    // file are released here. errno is saved first because those calls may change it.
    if (file_ == nullptr) {
        const int error = errno;
        ::close(created.fd);
        posixFileSystem.remove(tempPath_.c_str());
        throw JoinFault(path_ + ": cannot create: " + errnoText(error));
    }
    std::setvbuf(file_, nullptr, _IOFBF, kStreamBuffer);
}

JoinedImage::~JoinedImage() {
    if (file_ != nullptr)
        std::fclose(file_);
    // After a commit the path is empty and nothing is removed; otherwise the unfinished file goes.
    if (!tempPath_.empty())
        posixFileSystem.remove(tempPath_.c_str());
}

void JoinedImage::write(const std::uint8_t* bytes, std::size_t count) {
    const auto* from = reinterpret_cast<const std::byte*>(bytes);
    if (encoder_ == nullptr ? !store(from, count) : encoder_->take(from, count) != count)
        failWrite(writeError_);
}

void JoinedImage::commit() {
    if (encoder_ != nullptr && !encoder_->finish())
        failWrite(writeError_);
    if (path_ == kStandardStream) {
        // Cleared so that a short write that sets no errno is not reported with an older error.
        errno = 0;
        if (posixFileSystem.write(STDOUT_FILENO, memory_.data(), memory_.size()) != memory_.size())
            failWrite(errno);
        return;
    }
    // On disk in full before it takes the image's name.
    std::FILE* file = file_;
    // Given up before anything can fail, so the destructor does not close it again; tempPath_
    // stays set, so it still removes the file.
    file_ = nullptr;
    // The flush must come first: fsync covers only what has left the stdio buffer.
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        const int error = errno;
        std::fclose(file);
        failWrite(error);
    }
    if (std::fclose(file) != 0)
        failWrite(errno);
    if (const int error = posixFileSystem.replace(tempPath_.c_str(), path_.c_str()); error != 0)
        throw JoinFault(path_ + ": cannot rename " + tempPath_ + " to it: " + errnoText(error));
    tempPath_.clear();
}

// Called from within libpng, which no exception may cross: a failure is told by the count.
std::size_t JoinedImage::takeEncoded(void* self, const std::byte* from, std::size_t count) {
    return static_cast<JoinedImage*>(self)->store(from, count) ? count : 0;
}

bool JoinedImage::store(const std::byte* from, std::size_t count) {
    if (file_ == nullptr) {
        try {
            memory_.insert(memory_.end(), from, from + count);
        } catch (const std::bad_alloc&) {
            writeError_ = ENOMEM;
            return false;
        }
        return true;
    }
    if (std::fwrite(from, 1, count, file_) == count)
        return true;
    writeError_ = errno;
    return false;
}

void JoinedImage::failWrite(int error) const {
    // With no error number from store, the encoder's own text gives the reason.
    if (error == 0 && encoder_ != nullptr && !encoder_->failure().empty())
        throw JoinFault(path_ + ": cannot write the PNG: " + encoder_->failure());
    throw JoinFault(path_ + ": cannot write: " + errnoText(error));
}

}  // namespace morvante
