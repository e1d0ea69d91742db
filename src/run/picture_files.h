// Where a run's pictures go: the image (or a band) and, with --cost, the cost picture; their
// files made where the options say, or with --check only tried, and the cost picture written
// once the image is whole.
#pragma once

#include <string>

#include "output/cost_output.h"
#include "output/cost_picture.h"
#include "output/image_encoder.h"
#include "output/image_output.h"
#include "run/finish_run.h"
#include "run/run_request.h"
#include "scene/scene.h"

namespace morvante {

struct PictureFiles {
    explicit PictureFiles(RunServices& run);

    ImageOutput image;
    CostOutput cost;
    CostPicture costs;  // kept while tracing, with --cost
};

// The encoders this build has; nullptr where it has none (a PNG path is then refused).
struct PictureEncoders {
    ImageEncoderMaker makePng = nullptr;
    CostPngWriter writeCostPng = nullptr;
};

// With the scene still open: closes it and creates the picture's file, and the cost picture's
// temporary file, ending the run where one cannot be made. Writing over the scene itself would
// destroy the input; a picture's name cut short of more than its extension is warned of.
void createPictureFiles(RunServices& run, PictureFiles& files, const RunRequest& request,
                        const ViewSetup& view, PictureEncoders encoders);

// --cost: once the image is whole, the cost picture into its file, its scale held for
// standard error. The image's file is closed first: one file is open at a time.
void writeCostPicture(RunServices& run, const RunRequest& request, PictureFiles& files,
                      CostPngWriter writer);

}  // namespace morvante
