// The inputs kept for the walks fuzz target: each one's walks agree, accelerated or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "walks_differential.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> corpus() {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(MORVANTE_WALKS_CORPUS))
        if (entry.is_regular_file())
            paths.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes failures come out in the same
    // order on each run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(WalksCorpus, EveryKeptInputAgrees) {
    const std::vector<std::string> paths = corpus();
    // Without this an empty directory would pass, as the loop would compare nothing.
    ASSERT_FALSE(paths.empty()) << "no inputs in " << MORVANTE_WALKS_CORPUS;
    for (const std::string& path : paths) {
        std::ifstream file(path, std::ios::binary);
        // Stream buffer iterators keep whitespace bytes that formatted reading would skip.
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // An empty result means the walks agree; otherwise the text is printed with the path, and
        // the remaining inputs still run.
        EXPECT_EQ(fuzzing::walkDifferences({data, bytes.size()}), "") << path;
    }
}

}  // namespace
}  // namespace morvante::testing
