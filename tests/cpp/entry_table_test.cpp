/*
 * Tests that fileset::EntryTable::sort orders paths by plain byte comparison of the whole string,
 * whatever order add was called in. Random paths are built from names chosen around the bytes '-',
 * '.', '0' and '/', then deduplicated and byte-sorted as the expected result. The table is fed
 * them in walk order, with a few swaps, or shuffled. Each path's size is its length, which checks
 * that sizes travel with their paths.
 */
#include "fileset/entry_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace zorvan;

namespace {

// Sorting must give byte order whatever the input order: walk order (names
// in order level by level, so "d/x" comes before "d-e"), nearly sorted, and
// shuffled (the short-run fallback).
TEST(EntryTable, SortGivesByteOrderFromAnyOrder) {
    std::mt19937 rng(7);
    // The empty name yields paths such as "a/" and "/b"; duplicates are removed before the table
    // sees them.
    const std::vector<std::string> names{"a", "a-b", "a.js", "a0", "b", "lib", "lib.js", "lib-x", "", "z"};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> paths;
        const auto pick = [&] { return names[rng() % names.size()]; };
        const std::size_t count = rng() % 300;
        for (std::size_t i = 0; i < count; ++i) {
            std::string path = pick();
            for (std::size_t depth = rng() % 4; depth > 0; --depth) path += "/" + pick();
            paths.push_back(path);
        }
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        std::vector<std::string> input = paths;
        switch (round % 3) {
            case 0:  // walk order: compare component by component
                std::sort(input.begin(), input.end(), [](const std::string& a, const std::string& b) {
                    std::string x = a, y = b;
                    // Mapping '/' to NUL makes a separator sort before every other byte, which
                    // gives walk order. So "a/x" precedes "a-b", although '-' is below '/' in
                    // bytes.
                    std::replace(x.begin(), x.end(), '/', '\0');
                    std::replace(y.begin(), y.end(), '/', '\0');
                    return x < y;
                });
                break;
            case 1:  // a few blocks moved
                for (int swaps = 0; swaps < 3 && input.size() > 1; ++swaps)
                    std::swap(input[rng() % input.size()], input[rng() % input.size()]);
                break;
            default:
                std::shuffle(input.begin(), input.end(), rng);
        }
        fileset::EntryTable table;
        for (std::size_t i = 0; i < input.size(); ++i) table.add(input[i], input[i].size());
        table.sort();
        std::vector<std::string> got;
        for (const auto& [path, size] : table) {
            got.emplace_back(path);
            EXPECT_EQ(size, path.size());
        }
        ASSERT_EQ(got, paths) << "round " << round;
    }
}

}  // namespace
