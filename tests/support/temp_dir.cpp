// A fresh temporary directory per test, removed with everything in it; and whole-file I/O.
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace morvante::testing {

TempDir::TempDir() {
    // No "-" in the name: a path holding "-b" would set a bounding mode on the command line.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvante_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TempWorkingDir::TempWorkingDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
}

TempWorkingDir::~TempWorkingDir() {
    std::filesystem::current_path(previous_);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> fileNamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace morvante::testing
