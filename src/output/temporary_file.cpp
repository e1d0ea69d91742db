// A picture's file under a free name beside its path until it is whole.
#include "output/temporary_file.h"

#include <cerrno>

namespace morvante {

void TemporaryFile::create(const std::string& path) {
    path_ = path;
    const OpenResult file = files_.createBeside(path_.c_str(), temporary_);
    if (file.fd < 0)
        failThrough(onFailure_, createFailure(file));
    currentFile_ = file.fd;
    // Follows createBeside, which fills in the temporary name that is registered here.
    if (pending_ != nullptr)
        pendingSlot_ = pending_->add(temporary_.c_str(), PendingFiles::Removed::onFailureOrSignal);
}

void TemporaryFile::reopenEmpty() {
    const OpenResult file = files_.createEmpty(temporary_.c_str());
    if (file.fd < 0) {
        // The seam does not return, so the file must be removed before it is told.
        discard();
        failThrough(onFailure_, createFailure(file));
    }
    currentFile_ = file.fd;
}

void TemporaryFile::close() {
    files_.close(currentFile_);
    currentFile_ = -1;
}

void TemporaryFile::replacePath() {
    // The file is closed before the rename, and stays pending until the rename has succeeded, so
    // that a signal before then still finds it listed for removal.
    close();
    const int error = files_.replace(temporary_.c_str(), path_.c_str());
    if (error != 0) {
        discard();
        failThrough(onFailure_, nameFailure(error, path_.c_str()));
    }
    if (pending_ != nullptr)
        pending_->drop(pendingSlot_);
    pendingSlot_ = PendingFiles::kNone;
    // With the name cleared, a later discard or removeLeftover has no file to remove.
    temporary_.clear();
}

void TemporaryFile::failWrite(const std::string& otherwise) {
    discard();
    // The short write's errno was saved by writeToFile, so the close and remove in discard cannot
    // change the reason reported.
    failThrough(onFailure_,
                {true, DosError::none, fileFellShort_ ? writeFailure(writeError_) : otherwise});
}

// A picture that is not whole is no picture: nothing of it is left.
void TemporaryFile::discard() {
    // A negative descriptor means the file is closed already, as after replacePath's close when
    // the rename fails.
    if (currentFile_ >= 0)
        close();
    removeLeftover();
}

void TemporaryFile::removeLeftover() {
    if (!temporary_.empty()) {
        files_.remove(temporary_.c_str());
        temporary_.clear();
    }
    if (pending_ != nullptr)
        pending_->drop(pendingSlot_);
    pendingSlot_ = PendingFiles::kNone;
}

std::size_t TemporaryFile::writeToFile(void* self, const std::byte* from, std::size_t count) {
    auto& file = *static_cast<TemporaryFile*>(self);
    // A short write need not set errno; zeroing it keeps an earlier call's error from being taken
    // for this one's.
    errno = 0;
    const std::size_t written = file.files_.write(file.currentFile_, from, count);
    if (written < count) {
        file.fileFellShort_ = true;
        file.writeError_ = errno;
    }
    return written;
}

}  // namespace morvante
