// Where the picture goes: the image file, the path "-o" gives, or a PNG there.
#include "run/image_output.h"

#include <cerrno>
#include <cstring>

#include "run/command_line.h"
#include "run/run_seams.h"

namespace morvante {

namespace {

// Opens the picture's destination and carries the buffer's bytes to it. An image file is created
// under its own name and written by the buffer directly. For a PNG, attach sends the bytes to the
// encoder, whose output comes back through writeToFile into a temporary file, and finish, called
// after the last write, renames that file. run_.currentFile is the descriptor in use throughout,
// with -1 for none.
constexpr std::string_view kAccessDenied = "\rAccess denied!\r\n\a";

int statusOf(DosError error) {
    return static_cast<int>(error);
}

}  // namespace

std::string reasonFor(const OpenResult& failed) {
    // The host's error number says more than the DOS code, so the code is used only when that
    // number is 0.
    if (failed.errorNumber != 0)
        return std::strerror(failed.errorNumber);
    switch (failed.error) {
        case DosError::fileNotFound:
            return "file not found";
        case DosError::pathNotFound:
            return "path not found";
        case DosError::noHandleLeft:
            return "no file handle left";
        default:
            return "access denied";
    }
}

ImageOutput::ImageOutput(RunServices& run, const std::string& sceneName, const Options& options,
                         ImageEncoderMaker makePng)
    : run_(run), path_(options.outputPath.empty() ? imageNameFor(sceneName) : options.outputPath) {
    // A band goes where the picture would, with its rows in the name.
    if (options.band.count != 0)
        path_ = bandNameFor(path_, options.band.first, options.band.count);
    // Writing the picture over its own scene would destroy the input.
    const bool sameAsScene = run.files.isSameFile(run.currentFile, path_.c_str());
    // Closed only after isSameFile, which compares the path with the still open scene, and before
    // any create, which could otherwise empty the scene.
    run.files.close(run.currentFile);
    run.currentFile = -1;
    run.currentPath = path_;
    if (sameAsScene)
        failRun(run, kAccessDenied, statusOf(DosError::accessDenied), path_,
                "names the scene itself, which is not written over");
    if (!wantsPng(options)) {
        const OpenResult image = run.files.createEmpty(path_.c_str());
        if (image.fd < 0)
            failRun(run, kAccessDenied, statusOf(image.error), path_, reasonFor(image));
        // encoder_ stays null on this path, which turns attach and finish into no-ops.
        run.currentFile = image.fd;
        return;
    }
    // Tested before createBeside, so that this refusal leaves no temporary file behind.
    if (makePng == nullptr)
        failRun(run, kAccessDenied, statusOf(DosError::accessDenied), path_,
                "this build writes no PNG");
    const OpenResult file = run.files.createBeside(path_.c_str(), temporary_);
    if (file.fd < 0)
        failRun(run, kAccessDenied, statusOf(file.error), path_, reasonFor(file));
    run.currentFile = file.fd;
    // The encoder is handed this object's address, so the object has to stay where it is.
    encoder_ = makePng({writeToFile, this});
}

ImageOutput::~ImageOutput() = default;

void ImageOutput::attach(IoBuffer& buffer) {
    if (encoder_ == nullptr)
        return;
    buffer.setOutputSink({takeBytes, this});
    buffer.setShortWriteSeam({shortWrite, this});
}

void ImageOutput::finish() {
    if (encoder_ == nullptr)
        return;
    // Comes before the close, because the encoder's last bytes still go out through writeToFile.
    if (!encoder_->finish())
        failWrite();
    run_.files.close(run_.currentFile);
    // With -1 here, discardTemporary after a failed replace removes the file without closing the
    // descriptor twice.
    run_.currentFile = -1;
    const int error = run_.files.replace(temporary_.c_str(), path_.c_str());
    if (error != 0) {
        discardTemporary();
        failRun(run_, kAccessDenied, statusOf(dosErrorFor(error, path_.c_str())), path_,
                std::strerror(error));
    }
    temporary_.clear();
}

std::size_t ImageOutput::takeBytes(void* self, const std::byte* from, std::size_t count) {
    return static_cast<ImageOutput*>(self)->encoder_->take(from, count);
}

std::size_t ImageOutput::writeToFile(void* self, const std::byte* from, std::size_t count) {
    auto& output = *static_cast<ImageOutput*>(self);
    // Cleared so that a short write that sets no error is not reported with an older one.
    errno = 0;
    const std::size_t written = output.run_.files.write(output.run_.currentFile, from, count);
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
    // Has to come first, since failDiskFull does not return; writeError_ was saved earlier, so the
    // close and removal cannot change the reason given.
    discardTemporary();
    failDiskFull(run_, fileFellShort_ ? writeFailure(writeError_) : encoder_->failure());
}

// A PNG that is not whole is no PNG: nothing of it is left.
void ImageOutput::discardTemporary() {
    if (run_.currentFile >= 0) {
        run_.files.close(run_.currentFile);
        run_.currentFile = -1;
    }
    if (!temporary_.empty()) {
        run_.files.remove(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace morvante
