// The render phase: one primary ray per pixel, gathered into runs of equal pixels.
#include "render/pixel_loop.h"

#include <cmath>

#include "render/camera.h"
#include "render/image_writer.h"
#include "render/shading.h"

namespace morvante {

namespace {

constexpr std::uint32_t kLongestRun = 255;

struct Pixel {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    bool operator==(const Pixel&) const = default;
};

// The run open in the current row; rows never share a run.
class RowRuns {
   public:
    explicit RowRuns(IoBuffer& out) : out_(out) {}

    void add(const Pixel& pixel) {
        if (length_ != 0 && pixel == color_ && length_ < kLongestRun) {
            ++length_;
            return;
        }
        close();
        color_ = pixel;
        length_ = 1;
    }
    void close() {
        if (length_ == 0)
            return;
        emitRun(out_, static_cast<std::uint8_t>(length_), color_.red, color_.green, color_.blue);
        length_ = 0;
    }

   private:
    IoBuffer& out_;
    Pixel color_{};
    std::uint32_t length_ = 0;
};

}  // namespace

std::uint8_t quantizeChannel(double channel) {
    const double v = std::nearbyint(channel * 255.0);  // the default mode: ties to even
    if (v < 0.0)
        return 0;
    if (!(v < 255.0))
        return 255;  // also NaN
    return static_cast<std::uint8_t>(v);
}

std::uint32_t renderImage(const Scene& scene, TraceContext& context, IoBuffer& out,
                          RowObserver observer) {
    const ViewSetup& view = scene.view;
    writeImageHeader(out, static_cast<std::uint16_t>(view.columns),
                     static_cast<std::uint16_t>(view.rows));
    const CameraFrame camera = makeCameraFrame(view);
    RowRuns runs(out);
    // Samples sit on each pixel's top-left corner; the first row is the one toward `up`.
    double sampleY = -1.0;
    double sampleX = -1.0;
    for (std::uint32_t row = 0; row < view.rows; ++row) {
        for (std::uint32_t column = 0; column < view.columns; ++column) {
            const Vec3 direction = sampleDirection(camera, sampleX, sampleY);
            context.walk.ray.origin = view.from;
            context.media.depth = 0;
            const Color color = shadeRay(scene, context, direction, 1);
            runs.add({quantizeChannel(color.red), quantizeChannel(color.green),
                      quantizeChannel(color.blue)});
            sampleX = sampleX + camera.stepX;
        }
        runs.close();
        // Each row starts at the negation of where the last one ended: −1 up to rounding.
        sampleX = -sampleX;
        sampleY = sampleY + camera.stepY;
        if (observer.rowDone != nullptr)
            observer.rowDone(observer.context, row + 1, view.rows);
    }
    return out.pending();
}

}  // namespace morvante
