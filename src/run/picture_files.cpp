// Where a run's pictures go: the image or a band, and the cost picture.
#include "run/picture_files.h"

#include "output/image_names.h"
#include "run/run_seams.h"

namespace morvante {

namespace {

// Settles where the image and the optional cost picture go, refuses paths the run must not or
// cannot write, and opens or tries the files. createPictureFiles runs while the scene is open,
// since the comparison with the scene needs its descriptor, and then closes it. writeCostPicture
// comes after tracing has filled the costs. Both keep run.currentFile and run.currentPath in step
// with the work at hand, because the failure seam names whatever path stands there.
constexpr std::string_view kNotEnoughMemory = "\rNot enough memory!\r\n\a";
constexpr std::string_view kAccessDenied = "\rAccess denied!\r\n\a";
constexpr int kAccessDeniedStatus = static_cast<int>(DosError::accessDenied);

// Where the image goes: beside the scene, or at -o's path, a band's name after either.
std::string imagePathOf(RunServices& run, const RunRequest& request) {
    const Options& options = request.options;
    std::string path =
        options.outputPath.empty() ? imageNameFor(request.sceneName) : options.outputPath;
    if (options.band.count != 0)
        path = bandNameFor(path, options.band.first, options.band.count);
    // Only a name derived from the scene gets this warning, not one given with -o. It comes after
    // the band's name is settled, so it quotes the final path.
    if (options.outputPath.empty() && imageNameCutsEarly(request.sceneName) &&
        run.diagnostics != nullptr)
        run.diagnostics->reportAtEnd(
            request.sceneName, "warning: the " +
                                   std::string(options.band.count != 0 ? "band" : "image") +
                                   " is named " + path + ": the name is cut at its first \".\"");
    return path;
}

// --cost: memory for a cost a pixel, and a path that is neither the scene's nor the image's,
// found while the scene is open.
void prepareCosts(RunServices& run, const RunRequest& request, PictureFiles& outputs,
                  const ViewSetup& view, const std::string& imagePath, CostPngWriter writer) {
    const std::string& path = request.options.costPath;
    if (path.empty())
        return;
    // The view already has the size from -s, so the memory matches the picture that is traced.
    if (!outputs.costs.reserve(view.columns, view.rows))
        failRun(run, kNotEnoughMemory, kExitFailure, path,
                "no memory for the cost of " + std::to_string(view.columns) + " x " +
                    std::to_string(view.rows) + " pixels");
    // The scene is compared through its open descriptor, so this must run before
    // createPictureFiles closes it.
    if (run.files.isSameFile(run.currentFile, path.c_str()) || path == imagePath)
        failRun(run, kAccessDenied, kAccessDeniedStatus, path,
                "names the scene or the picture itself, which the cost picture does not replace");
    if (writer == nullptr)
        failRun(run, kAccessDenied, kAccessDeniedStatus, path, "this build writes no PNG");
}

}  // namespace

PictureFiles::PictureFiles(RunServices& run)
    : image(run.files, run.currentFile, outputFailureSeam(run), run.pending),
      cost(run.files, run.currentFile, outputFailureSeam(run), run.pending) {}

void createPictureFiles(RunServices& run, PictureFiles& outputs, const RunRequest& request,
                        const ViewSetup& view, PictureEncoders encoders) {
    const Options& options = request.options;
    const std::string path = imagePathOf(run, request);
    const bool sameAsScene = run.files.isSameFile(run.currentFile, path.c_str());
    prepareCosts(run, request, outputs, view, path, encoders.writeCostPng);
    run.files.close(run.currentFile);
    // -1 means that no file is open; writeCostPicture tests for it before closing.
    run.currentFile = -1;
    run.currentPath = path;
    if (sameAsScene)
        failRun(run, kAccessDenied, kAccessDeniedStatus, path,
                "names the scene itself, which is not written over");
    // Judged by -o's own text, since path may by now carry a band's name.
    const bool png = namesPng(options.outputPath);
    // Refused before either output is touched, so no file is made for a picture that cannot be
    // encoded.
    if (png && encoders.makePng == nullptr)
        failRun(run, kAccessDenied, kAccessDeniedStatus, path, "this build writes no PNG");
    if (!options.costPath.empty()) {
        // A failure while reserving must name the cost picture; the image's path is put back for
        // the steps after it.
        run.currentPath = options.costPath;
        outputs.cost.reserve(options.costPath, !options.check);
        run.currentPath = path;
    }
    if (options.check)
        outputs.image.check(path, png);
    else
        outputs.image.create(path, png ? encoders.makePng : nullptr, options.band.count != 0);
}

void writeCostPicture(RunServices& run, const RunRequest& request, PictureFiles& outputs,
                      CostPngWriter writer) {
    const std::string& path = request.options.costPath;
    if (path.empty())
        return;
    // The descriptor may already be -1 here, and resetting it keeps the same number from being
    // closed twice.
    if (run.currentFile >= 0) {
        run.files.close(run.currentFile);
        run.currentFile = -1;
    }
    run.currentPath = path;
    outputs.cost.write(outputs.costs, writer);
    if (run.diagnostics != nullptr)
        run.diagnostics->reportAtEnd(path, outputs.costs.scale());
}

}  // namespace morvante
