// The cost picture's file, through a temporary file beside it.
#include "output/cost_output.h"

namespace morvante {

CostOutput::~CostOutput() {
    file_.removeLeftover();
}

void CostOutput::reserve(const std::string& path, bool keep) {
    file_.create(path);
    file_.close();
    if (!keep)
        file_.discard();
}

void CostOutput::write(const CostPicture& picture, CostPngWriter writer) {
    file_.reopenEmpty();
    std::string failure;
    if (!writer(file_.sink(), picture, failure))
        file_.failWrite(failure);
    file_.replacePath();
}

}  // namespace morvante
