// The processor's vendor identification string, where the processor offers one.
#pragma once

#include <string>

namespace morvante {

// The 12 characters of CPUID leaf 0, or an empty string where there is no such instruction.
std::string processorVendor();

}  // namespace morvante
