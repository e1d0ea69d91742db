// How a picture's file failure reaches the run.
#include "output/output_failure.h"

#include <cstring>

namespace morvante {

OutputFailure nameFailure(int error, const char* path) {
    return {false, dosErrorFor(error, path), std::strerror(error)};
}

}  // namespace morvante
