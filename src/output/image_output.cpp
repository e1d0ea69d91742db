// Where the picture goes: the file the run names, or a PNG there through a temporary file.
#include "output/image_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvante {

ImageOutput::~ImageOutput() = default;

void ImageOutput::create(const std::string& path, ImageEncoderMaker makeEncoder,
                         bool goesOnSignal) {
    path_ = path;
    const OpenResult file = makeEncoder == nullptr ? files_.createEmpty(path_.c_str())
                                                   : files_.createBeside(path_.c_str(), temporary_);
    if (file.fd < 0)
        fail({false, file.error, reasonFor(file)});
    currentFile_ = file.fd;
    if (makeEncoder != nullptr) {
        keepUntilWhole(temporary_, PendingFiles::Removed::onFailureOrSignal);
        encoder_ = makeEncoder({writeToFile, this});
    } else if (goesOnSignal) {
        keepUntilWhole(path_, PendingFiles::Removed::onSignal);
    }
}

void ImageOutput::keepUntilWhole(const std::string& path, PendingFiles::Removed when) {
    if (pending_ != nullptr)
        pendingSlot_ = pending_->add(path.c_str(), when);
}

void ImageOutput::whole() {
    if (pending_ != nullptr)
        pending_->drop(pendingSlot_);
    pendingSlot_ = PendingFiles::kNone;
}

void ImageOutput::check(const std::string& path, bool encoded) {
    path_ = path;
    if (encoded) {
        const OpenResult file = files_.createBeside(path_.c_str(), temporary_);
        if (file.fd < 0)
            fail({false, file.error, reasonFor(file)});
        currentFile_ = file.fd;
        discardTemporary();
        return;
    }
    const int error = files_.checkCreate(path_.c_str());
    if (error != 0)
        fail({false, dosErrorFor(error, path_.c_str()), std::strerror(error)});
}

void ImageOutput::attach(IoBuffer& buffer) {
    if (encoder_ == nullptr)
        return;
    buffer.setOutputSink({takeBytes, this});
    buffer.setShortWriteSeam({shortWrite, this});
}

void ImageOutput::finish() {
    if (encoder_ == nullptr) {
        whole();
        return;
    }
    if (!encoder_->finish())
        failWrite();
    files_.close(currentFile_);
    currentFile_ = -1;
    const int error = files_.replace(temporary_.c_str(), path_.c_str());
    if (error != 0) {
        discardTemporary();
        fail({false, dosErrorFor(error, path_.c_str()), std::strerror(error)});
    }
    whole();
    temporary_.clear();
}

std::size_t ImageOutput::takeBytes(void* self, const std::byte* from, std::size_t count) {
    return static_cast<ImageOutput*>(self)->encoder_->take(from, count);
}

std::size_t ImageOutput::writeToFile(void* self, const std::byte* from, std::size_t count) {
    auto& output = *static_cast<ImageOutput*>(self);
    errno = 0;
    const std::size_t written = output.files_.write(output.currentFile_, from, count);
    if (written < count) {
        output.fileFellShort_ = true;
        output.writeError_ = errno;
    }
    return written;
}

void ImageOutput::shortWrite(void* self) {
    static_cast<ImageOutput*>(self)->failWrite();
}

void ImageOutput::failWrite() {
    discardTemporary();
    fail({true, DosError::none, fileFellShort_ ? writeFailure(writeError_) : encoder_->failure()});
}

void ImageOutput::fail(const OutputFailure& failure) {
    onFailure_.handler(onFailure_.context, failure);
    std::abort();  // the seam ends the run
}

// A PNG that is not whole is no PNG: nothing of it is left.
void ImageOutput::discardTemporary() {
    if (currentFile_ >= 0) {
        files_.close(currentFile_);
        currentFile_ = -1;
    }
    if (!temporary_.empty()) {
        files_.remove(temporary_.c_str());
        temporary_.clear();
        whole();
    }
}

}  // namespace morvante
