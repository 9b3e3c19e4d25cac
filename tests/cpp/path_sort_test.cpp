#include "fileset/path_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace zorvan::fileset {
namespace {

// The order a plain comparison sort gives: by bytes, equal paths by index.
std::vector<std::uint32_t> reference_order(const std::vector<std::string>& paths) {
    std::vector<std::uint32_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return paths[a] < paths[b]; });
    return order;
}

std::vector<std::uint32_t> radix_order(const std::vector<std::string>& paths) {
    return order_by_path(static_cast<std::uint32_t>(paths.size()),
                         [&](std::uint32_t i) { return std::string_view(paths[i]); });
}

// Random paths over a few bytes (NUL and bytes above 0x7f among them) that
// share prefixes of every length around the eight-byte groups the sort
// reads, with repeats, prefixes of one another and empty paths.
std::vector<std::string> random_paths(std::mt19937& rng, std::size_t count) {
    static const std::string kBytes = std::string("ab/.\xff", 5) + std::string(1, '\0');
    std::vector<std::string> stems;
    const std::size_t stem_count = 1 + rng() % 6;
    for (std::size_t i = 0; i < stem_count; ++i) stems.push_back(std::string(rng() % 40, 'p'));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.empty() && rng() % 8 == 0) {
            out.push_back(out[rng() % out.size()]);  // a repeat
            continue;
        }
        std::string path = stems[rng() % stems.size()];
        const std::size_t tail = rng() % 20;
        for (std::size_t k = 0; k < tail; ++k) path += kBytes[rng() % kBytes.size()];
        out.push_back(path);
    }
    return out;
}

TEST(PathSort, OrdersLikeAComparisonSort) {
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        const std::vector<std::string> paths = random_paths(rng, rng() % 300);
        ASSERT_EQ(radix_order(paths), reference_order(paths)) << "round " << round;
    }
}

TEST(PathSort, LargeRangesOfEqualAndNearlyEqualPaths) {
    std::vector<std::string> paths;
    const std::string prefix(1000, 'x');
    for (int i = 0; i < 3000; ++i) paths.push_back(prefix + std::to_string(i % 700));
    for (int i = 0; i < 500; ++i) paths.push_back(prefix);
    for (int i = 0; i < 500; ++i) paths.push_back(prefix.substr(0, static_cast<std::size_t>(i)));
    std::mt19937 rng(3);
    std::shuffle(paths.begin(), paths.end(), rng);
    EXPECT_EQ(radix_order(paths), reference_order(paths));
    // Already ordered, reversed, and all one path.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(radix_order(paths), reference_order(paths));
    std::reverse(paths.begin(), paths.end());
    EXPECT_EQ(radix_order(paths), reference_order(paths));
    const std::vector<std::string> same(5000, "packages/a/index.js");
    EXPECT_EQ(radix_order(same), reference_order(same));
}

TEST(PathSort, EmptyAndSingle) {
    EXPECT_TRUE(radix_order({}).empty());
    EXPECT_EQ(radix_order({"a"}), std::vector<std::uint32_t>{0});
}

}  // namespace
}  // namespace zorvan::fileset
