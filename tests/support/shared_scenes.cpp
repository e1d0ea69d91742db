/*
 * Finds the scene files in the folder that MORVANTE_SHARED_SCENES names at build time, and turns a
 * scene's text and name into what a test that renders it needs.
 */
#include "support/shared_scenes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace morvante::testing {

std::vector<std::string> sharedSceneNames() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    const fs::path folder = MORVANTE_SHARED_SCENES;
    if (!fs::is_directory(folder))
        return names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".nff")
            names.push_back(entry.path().stem().string());
    // A directory is iterated in no specified order, so sorting keeps the list the same from run
    // to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string withResolution(const std::string& scene, int width, int height) {
    const std::string resolution =
        "resolution " + std::to_string(width) + " " + std::to_string(height);
    std::istringstream lines(scene);
    std::string result;
    // rfind from position 0 tests the start of the line alone. The last line gains a newline if it
    // had none.
    for (std::string line; std::getline(lines, line);)
        result += (line.rfind("resolution ", 0) == 0 ? resolution : line) + "\n";
    return result;
}

std::string testNameOf(std::string_view sceneName) {
    std::string name;
    bool upper = true;
    for (const char c : sceneName) {
        // The cast matters: isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

}  // namespace morvante::testing
