// A fresh temporary directory per test, removed with everything in it; and whole-file I/O.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvante::testing {

class TempDir {
   public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

   private:
    std::filesystem::path path_;
};

// A fresh temporary directory that is the working directory while this lives; the one before
// is the working directory again afterwards.
class TempWorkingDir {
   public:
    TempWorkingDir();
    ~TempWorkingDir();
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;

   private:
    TempDir dir_;
    std::filesystem::path previous_;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);  // every byte; empty when the file is missing

// The names of what `dir` holds, sorted: a test sees any file a run left there.
std::vector<std::string> fileNamesIn(const std::filesystem::path& dir);

}  // namespace morvante::testing
