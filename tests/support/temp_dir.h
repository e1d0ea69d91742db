// A fresh temporary directory per test, removed with everything in it; and whole-file I/O.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);  // every byte; empty when the file is missing

}  // namespace morvante::testing
