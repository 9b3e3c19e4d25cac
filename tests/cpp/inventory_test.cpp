/*
 * Checks that build_inventory_file_set, given paths with sizes and a link flag, keeps the same
 * entries that walk_directory keeps for the same tree on disk. It also checks that only non-link
 * inventory files act as pruning markers. kept reduces a FileSet to its paths in entry order, and
 * build fails the test unless the result holds a FileSet.
 */
#include "fileset/inventory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "fileset/walk.hpp"

namespace zorvan::fileset {
namespace {

using Paths = std::vector<std::string>;

// Keeps only the paths, in the order of fs.entries, so the walked set and the inventory set
// compare by path alone.
Paths kept(const FileSet& fs) {
    Paths out;
    for (const auto& [path, size] : fs.entries) out.emplace_back(path);
    return out;
}

// Uses default options. std::get would throw if the result held the other alternative, and by then
// EXPECT_TRUE has already recorded the failure.
FileSet build(const std::vector<InventoryEntry>& entries, ContentMap contents = {}) {
    auto built = build_inventory_file_set(entries, std::move(contents), InventoryOptions{});
    EXPECT_TRUE(std::holds_alternative<FileSet>(built));
    return std::move(std::get<FileSet>(built));
}

// The same files on disk (walked) and as an inventory keep the same entries.
TEST(Inventory, PrunesLikeTheWalk) {
    const Paths files = {
        "env/bin/activate",    "env/x.py",          "bin/activate",           "build/x.py",
        "a/build/PKG-INFO",    "a/build/y.py",      "a/dist/sub/PKG-INFO",    "a/dist/z.py",
        "b/env/pyvenv.cfg",    "b/env/deep/w.py",   "c/build/bin/x/activate", "c/build/v.py",
        "d/pkg.egg-info/a",    "d/.egg-info/b",     "d/node_modules",         "e/node_modules/m.js",
        "f/.venv/x",           "f/venvx/y.py",      "g/build/build/PKG-INFO", "g/build/k.py",
        "h/__pycache__/c.pyc", "h/site-packages/s", "h/.git/config",          "h/ok.py",
    };
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zorvan-inventory-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(tmpl);
    std::vector<InventoryEntry> entries;
    for (const std::string& f : files) {
        std::filesystem::create_directories((root / f).parent_path());
        // Each file gets one byte, which matches the size 1 given to its inventory entry.
        std::ofstream(root / f) << "x";
        entries.push_back({f, 1, false});
    }
    const FileSet walked = walk_directory(root.string(), std::nullopt, false, {}, std::nullopt);
    // The tree is removed before comparing, so a failed expectation leaves no directory behind.
    std::filesystem::remove_all(root);
    // A marker counts only directly in its directory (bin/activate: in its
    // bin); the walk root's own bin/activate marks nothing.
    const Paths expected = {"a/dist/sub/PKG-INFO",    "a/dist/z.py",  "bin/activate",   "build/x.py",
                            "c/build/bin/x/activate", "c/build/v.py", "d/node_modules", "f/venvx/y.py",
                            "g/build/k.py",           "h/ok.py"};
    EXPECT_EQ(kept(walked), expected);
    EXPECT_EQ(kept(build(entries)), expected);
}

TEST(Inventory, MarkersMustBeFilesOfTheInventory) {
    // A link is no marker; a marker beyond the depth limit still is one.
    const FileSet fs = build({{"env/pyvenv.cfg", 1, true}, {"env/a.py", 1, false}, {"dist/x/y", 1, false}});
    EXPECT_EQ(kept(fs), (Paths{"dist/x/y", "env/a.py"}));
    InventoryOptions options;
    options.max_depth = 1;
    auto built = build_inventory_file_set({{"build/a.py", 1, false},
                                           {"build/x/PKG-INFO", 1, false},
                                           {"build/PKG-INFO", 1, false},
                                           {"dist/a.py", 1, false},
                                           {"dist/x/PKG-INFO", 1, false}},
                                          {}, options);
    // Only dist/a.py survives. build holds PKG-INFO directly, so everything under build goes,
    // including build/a.py.
    EXPECT_EQ(kept(std::get<FileSet>(built)), (Paths{"dist/a.py"}));
}

}  // namespace
}  // namespace zorvan::fileset
