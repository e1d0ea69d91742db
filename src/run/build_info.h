// What this build was made with, filled in by CMake (run/build_info.cpp.in).
#pragma once

namespace morvante {

extern const char kBuildVersion[];
extern const char kBuildCompiler[];  // the compiler's name and version
extern const char kBuildFlags[];     // every flag that changes the generated code

}  // namespace morvante
