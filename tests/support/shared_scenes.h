// The shared SPD scenes beside the project, as the tests that render them take them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvante::testing {

// The names of the shared folder's scene files without ".nff" ("balls-s2"), sorted; none when
// the folder is absent.
std::vector<std::string> sharedSceneNames();

// The scene's text with every line that starts with "resolution " asking for width × height
// instead, as the golden script's sed makes it.
std::string withResolution(const std::string& scene, int width, int height);

// A scene's name as a test's: its letters and digits, each run of them capitalised
// ("balls-s2" becomes "BallsS2").
std::string testNameOf(std::string_view sceneName);

}  // namespace morvante::testing
