// File ownership among nested Node packages: every file belongs to the
// nearest package directory above it, or to the root package. Directory
// names that sort around "/" ("a-b", "a.b" before "a/", "ab" after) are where
// an ordered sweep could go wrong, so random trees over such names are
// checked against a direct climb from each file to the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

#include "ecosystems/node/node_analysis.hpp"

namespace zorvan::node {
namespace {

// Owner of path by climbing its parent directories; nullopt when unowned.
std::optional<std::string> expected_owner(const std::string& path, const std::set<std::string>& packages) {
    std::string dir = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    while (!dir.empty()) {
        if (packages.count(dir)) return dir;
        const auto up = dir.rfind('/');
        dir = up == std::string::npos ? "" : dir.substr(0, up);
    }
    if (packages.count("")) return std::string();
    return std::nullopt;
}

TEST(NodeOwnership, NearestEnclosingPackageOnRandomTrees) {
    const char* names[] = {"a", "a-b", "a.b", "ab", "b", "a0"};
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::set<std::string> dirs{""};
        std::set<std::string> sources;
        for (int i = 0; i < 30; ++i) {
            std::string dir;
            const int depth = static_cast<int>(rng() % 4);
            for (int d = 0; d < depth; ++d) dir += (d ? "/" : "") + std::string(names[rng() % 6]);
            dirs.insert(dir);
            sources.insert((dir.empty() ? "" : dir + "/") + "f" + std::to_string(rng() % 3) + ".js");
        }
        std::set<std::string> packages;
        for (const std::string& d : dirs) {
            if (rng() % 3 == 0) packages.insert(d);
        }
        if (packages.empty()) packages.insert(*std::next(dirs.begin(), rng() % dirs.size()));

        fileset::FileSet fs;
        fs.source.emplace<fileset::InventorySource>();
        for (const std::string& p : sources) {
            fs.entries[p] = 0;
            fs.inventory()->contents[p] = "";
        }
        for (const std::string& d : packages) {
            const std::string manifest = d.empty() ? "package.json" : d + "/package.json";
            fs.entries[manifest] = 2;
            fs.inventory()->contents[manifest] = "{}";
        }
        std::map<std::string, std::set<std::string>> expected;  // display dir -> owned sources
        for (const std::string& p : sources) {
            if (const auto owner = expected_owner(p, packages)) expected[owner->empty() ? "." : *owner].insert(p);
        }

        const NodeAnalysis a = analyze_node(fs);
        ASSERT_EQ(a.projects.size(), packages.size());
        for (const NodeProject& project : a.projects) {
            std::set<std::string> listed;
            for (const auto& c : project.candidates) {
                if (c.name == "javascript") listed.insert(c.evidence.begin(), c.evidence.end());
            }
            // The language evidence lists the first owned sources in path
            // order and counts the rest.
            const std::set<std::string>& owned = expected[project.dir];
            std::set<std::string> want(owned.begin(),
                                       std::next(owned.begin(), std::min(owned.size(), kListedSourceFiles)));
            if (owned.size() > kListedSourceFiles)
                want.insert(source_files_evidence(owned.size() - kListedSourceFiles));
            EXPECT_EQ(listed, want) << "round " << round << " package " << project.dir;
        }
    }
}

}  // namespace
}  // namespace zorvan::node
