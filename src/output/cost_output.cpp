// The cost picture's file, through a temporary file beside it.
#include "output/cost_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvante {

CostOutput::~CostOutput() {
    if (!temporary_.empty())
        files_.remove(temporary_.c_str());
    if (pending_ != nullptr)
        pending_->drop(pendingSlot_);
}

void CostOutput::reserve(const std::string& path, bool keep) {
    path_ = path;
    const OpenResult file = files_.createBeside(path_.c_str(), temporary_);
    if (file.fd < 0)
        fail({false, file.error, reasonFor(file)});
    files_.close(file.fd);
    if (!keep) {
        discardTemporary();
        return;
    }
    if (pending_ != nullptr)
        pendingSlot_ = pending_->add(temporary_.c_str(), PendingFiles::Removed::onFailureOrSignal);
}

void CostOutput::write(const CostPicture& picture, CostPngWriter writer) {
    const OpenResult file = files_.createEmpty(temporary_.c_str());
    if (file.fd < 0) {
        discardTemporary();
        fail({false, file.error, reasonFor(file)});
    }
    currentFile_ = file.fd;
    std::string failure;
    if (!writer({writeToFile, this}, picture, failure)) {
        discardTemporary();
        fail({true, DosError::none, fileFellShort_ ? writeFailure(writeError_) : failure});
    }
    files_.close(currentFile_);
    currentFile_ = -1;
    const int error = files_.replace(temporary_.c_str(), path_.c_str());
    if (error != 0) {
        discardTemporary();
        fail({false, dosErrorFor(error, path_.c_str()), std::strerror(error)});
    }
    if (pending_ != nullptr)
        pending_->drop(pendingSlot_);
    temporary_.clear();
}

std::size_t CostOutput::writeToFile(void* self, const std::byte* from, std::size_t count) {
    auto& output = *static_cast<CostOutput*>(self);
    errno = 0;
    const std::size_t written = output.files_.write(output.currentFile_, from, count);
    if (written < count) {
        output.fileFellShort_ = true;
        output.writeError_ = errno;
    }
    return written;
}

void CostOutput::fail(const OutputFailure& failure) {
    onFailure_.handler(onFailure_.context, failure);
    std::abort();  // the seam ends the run
}

void CostOutput::discardTemporary() {
    if (currentFile_ >= 0) {
        files_.close(currentFile_);
        currentFile_ = -1;
    }
    if (!temporary_.empty()) {
        files_.remove(temporary_.c_str());
        temporary_.clear();
    }
    if (pending_ != nullptr)
        pending_->drop(pendingSlot_);
    pendingSlot_ = PendingFiles::kNone;
}

}  // namespace morvante
