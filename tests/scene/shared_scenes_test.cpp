// Every shared SPD scene parses, and its records match the counts of the folder's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/chain_census.h"
#include "support/in_process_run.h"
#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Compares the parsed records of the shared scene files with the counts listed in their folder's
// README. readTable turns the table into one TableRow per scene file, using cellsOf to split the
// lines. The first test goes from the files in the folder to the table and also checks how the
// records are laid out; the second goes from the table to the files and parses with cones turned
// on. Both are skipped when the folder does not exist and fail when no table can be read.
struct TableRow {
    std::size_t spheres = 0, polygons = 0, patches = 0, cones = 0, lights = 0, materials = 0;
};

// Splits a table line at its bars and trims the spaces around each cell: "| a.nff | 3 |" gives
// "a.nff" and "3". Nothing follows the last bar there, so the read fails and no empty cell is
// added at the end.
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    std::getline(stream, cell, '|');  // before the first bar
    while (std::getline(stream, cell, '|')) {
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        // A blank cell is kept as an empty string, since dropping it would shift the later cells
        // to the wrong columns.
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

// The README's table, read by its column names: file name to its line counts.
std::map<std::string, TableRow> readTable(const fs::path& readme) {
    // A file that cannot be opened yields no lines and so an empty map, which the tests report as
    // a missing table.
    std::ifstream in(readme);
    std::map<std::string, TableRow> rows;
    std::map<std::string, std::size_t> column;
    for (std::string line; std::getline(in, line);) {
        // True only for lines that start with a bar and a space; prose and rules such as "|---|"
        // are passed over.
        if (line.rfind("| ", 0) != 0)
            continue;
        const std::vector<std::string> cells = cellsOf(line);
        // The first table line is the header. Its names are mapped to cell positions, so columns
        // may be moved or added without a change here.
        if (column.empty()) {
            for (std::size_t i = 0; i < cells.size(); ++i) column.emplace(cells[i], i);
            continue;
        }
        // Rows that do not start with a scene file, such as a total, are left out.
        if (cells.empty() || !cells[0].ends_with(".nff"))
            continue;
        // Throws when the header lacks the column, the row is too short or the cell does not start
        // with a number, so a damaged table fails the test and is not read as zero.
        const auto count = [&](const char* name) {
            return static_cast<std::size_t>(std::stoul(cells.at(column.at(name))));
        };
        // The order must follow the fields of TableRow: p is polygons, pp patches and f materials.
        rows[cells[0]] = {count("s"), count("p"), count("pp"), count("c"), count("l"), count("f")};
    }
    return rows;
}

TEST(SharedScenes, EverySceneParsesWithTheCountsOfItsTable) {
    const fs::path folder = MORVANTE_SHARED_SCENES;
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared scenes at " << folder;
    const std::map<std::string, TableRow> table = readTable(folder / "README.md");
    ASSERT_FALSE(table.empty()) << "no table in " << folder / "README.md";
    std::size_t parsed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".nff")
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto row = table.find(name);
        // A scene without a row stops the test, because there is nothing to compare it with.
        ASSERT_NE(row, table.end()) << "not in the table";
        const TableRow& expected = row->second;
        // The arena fits the largest scene's records with room to spare.
        ParsedScene scene(readFile(entry.path().string()), std::size_t{64} << 20);
        ASSERT_FALSE(scene.endedRun()) << scene.console();
        ASSERT_EQ(scene.outcome(), ParseOutcome::success);
        const std::vector<ChainEntry> records = chainRecords(scene.arena());
        const ChainCounts counts = countRecords(records);
        EXPECT_EQ(counts.spheres, expected.spheres);
        EXPECT_EQ(counts.polygons, expected.polygons);
        EXPECT_EQ(counts.patches, expected.patches);
        EXPECT_EQ(counts.materials, expected.materials);
        EXPECT_EQ(scene.scene().lights.size(), expected.lights);
        // Cones leave nothing: the records are the other objects and the materials alone.
        EXPECT_EQ(records.size(),
                  counts.spheres + counts.polygons + counts.patches + counts.materials);
        ASSERT_FALSE(records.empty());
        // Objects need a material in force, so the chain has to open with one.
        EXPECT_EQ(records.front().kind, RecordKind::material);
        for (const ChainEntry& record : records) {
            if (record.kind == RecordKind::material)
                continue;
            const auto* after = reinterpret_cast<const std::byte*>(record.head) + record.bytes;
            // Each object's next pointer must lead to the byte just past its own record, for
            // instance 56 bytes on for a record of 56. The assertion stops at the first break, as
            // the records after it would say little.
            ASSERT_EQ(reinterpret_cast<const std::byte*>(objectNext(record)), after);
        }
        ++parsed;
    }
    // Each file counted was found in the table, and names in a folder are unique, so equal numbers
    // mean that no row lacks its file.
    EXPECT_EQ(parsed, table.size()) << "a file of the table is missing";
}

// With -c every "c" line of the table is a cone record, and the other records stay.
TEST(SharedScenes, WithConesEveryConeLineIsARecord) {
    const fs::path folder = MORVANTE_SHARED_SCENES;
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared scenes at " << folder;
    const std::map<std::string, TableRow> table = readTable(folder / "README.md");
    ASSERT_FALSE(table.empty()) << "no table in " << folder / "README.md";
    std::size_t withCones = 0;
    // Going by the table suffices here, as the test above matches the files with the rows.
    for (const auto& [name, expected] : table) {
        SCOPED_TRACE(name);
        ParsedScene scene(readFile((folder / name).string()), std::size_t{64} << 20, 512,
                          {.drawCones = true});
        ASSERT_FALSE(scene.endedRun()) << scene.console();
        ASSERT_EQ(scene.outcome(), ParseOutcome::success);
        const ChainCounts counts = countRecords(chainRecords(scene.arena()));
        EXPECT_EQ(counts.cones, expected.cones);
        EXPECT_EQ(counts.spheres, expected.spheres);
        EXPECT_EQ(counts.polygons, expected.polygons);
        EXPECT_EQ(counts.patches, expected.patches);
        EXPECT_EQ(counts.materials, expected.materials);
        if (expected.cones > 0)
            ++withCones;
    }
    // Keeps the test from passing on a table whose cone counts are all zero, where the comparison
    // would prove nothing.
    EXPECT_GE(withCones, 4u) << "tree, rings, jacks and lattice hold cones";
}

}  // namespace
}  // namespace morvante::testing
