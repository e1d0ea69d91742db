// Where the picture goes: the file the run names, or a PNG there through a temporary file.
#include "output/image_output.h"

namespace morvante {

ImageOutput::~ImageOutput() = default;

void ImageOutput::create(const std::string& path, ImageEncoderMaker makeEncoder,
                         bool goesOnSignal) {
    if (makeEncoder != nullptr) {
        png_.create(path);
        // A failed create does not return, so the encoder is made only once its file is open. Its
        // sink points into png_, which is declared before encoder_ and so is destroyed after it.
        encoder_ = makeEncoder(png_.sink());
        return;
    }
    const OpenResult file = files_.createEmpty(path.c_str());
    if (file.fd < 0)
        failThrough(onFailure_, createFailure(file));
    currentFile_ = file.fd;
    if (goesOnSignal && pending_ != nullptr)
        pendingSlot_ = pending_->add(path.c_str(), PendingFiles::Removed::onSignal);
}

void ImageOutput::check(const std::string& path, bool encoded) {
    if (encoded) {
        png_.create(path);
        // Only the temporary file was made, so a picture already at the path stays as it was.
        png_.discard();
        return;
    }
    const int error = files_.checkCreate(path.c_str());
    if (error != 0)
        failThrough(onFailure_, nameFailure(error, path.c_str()));
}

void ImageOutput::attach(IoBuffer& buffer) {
    // Needs create first, which decides whether there is an encoder.
    if (encoder_ == nullptr)
        return;
    buffer.setOutputSink({takeBytes, this});
    buffer.setShortWriteSeam({shortWrite, this});
}

void ImageOutput::finish() {
    if (encoder_ == nullptr) {
        if (pending_ != nullptr)
            pending_->drop(pendingSlot_);
        pendingSlot_ = PendingFiles::kNone;
        return;
    }
    // The encoder's last bytes still go through png_'s open file, so this comes before replacePath
    // closes it.
    if (!encoder_->finish())
        failWrite();
    png_.replacePath();
}

std::size_t ImageOutput::takeBytes(void* self, const std::byte* from, std::size_t count) {
    return static_cast<ImageOutput*>(self)->encoder_->take(from, count);
}

void ImageOutput::shortWrite(void* self) {
    static_cast<ImageOutput*>(self)->failWrite();
}

void ImageOutput::failWrite() {
    // The encoder's text is used only when the file itself did not fall short; otherwise png_
    // reports the errno it noted.
    png_.failWrite(encoder_->failure());
}

}  // namespace morvante
