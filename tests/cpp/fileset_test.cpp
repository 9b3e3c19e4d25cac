/*
 * Tests the FileSet, which serves file text either from an in-memory inventory or from a directory
 * on disk, plus its GuardedMutex. With an inventory source, a read of a listed path without
 * contents returns nothing and may record a request, depending on how classify_request and the
 * path predicates rank it. take_file_requests hands those requests out in batches within the
 * inventory's file and depth limits. Any read refused for missing, oversized, pointer-only or
 * over-limit content sets the shared incomplete flag, which the tests inspect after each step.
 */
#include "fileset/fileset.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/disk/disk.hpp"

namespace zorvan::fileset {
namespace {

// Builds an inventory-backed set listing each path at size 10 with no contents, so reads return
// nothing until a test fills contents.
FileSet inventory(std::initializer_list<const char*> paths) {
    FileSet fs;
    fs.source.emplace<InventorySource>();
    for (const char* p : paths) fs.entries[p] = 10;
    return fs;
}

// Each path maps to a reason and priority; anything unmatched, such as README.md, falls back to
// configuration at 30.
TEST(FileSet, ClassifyRequest) {
    struct Case {
        const char* path;
        const char* reason;
        std::uint32_t priority;
    } cases[] = {
        {".gitignore", "ignore rules", 0},
        {"a/.gitignore", "ignore rules", 0},
        {"Pipfile", "application manifest", 10},
        {"x/setup.cfg", "application manifest", 10},
        {"pnpm-workspace.yaml", "application manifest", 10},
        {"requirements.txt", "application manifest", 10},
        {"requirements-dev.txt", "application manifest", 10},
        {"requirements.in", "application configuration", 30},
        {"requirements/base.txt", "application configuration", 30},
        {"backend/requirements/base.txt", "application manifest", 10},
        {"backend/requirements/.txt", "application manifest", 10},
        {"backend/requirements/txt", "application configuration", 30},
        {".nvmrc", "runtime metadata", 20},
        {"a/.tool-versions", "runtime metadata", 20},
        {"app/main.py", "script discovery hint", 40},
        {"setup.py", "application manifest", 10},
        {"vite.config.ts", "script discovery hint", 40},
        {"README.md", "application configuration", 30},
    };
    for (const auto& c : cases) {
        const auto [reason, priority] = classify_request(c.path);
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_EQ(priority, c.priority) << c.path;
    }
}

TEST(FileSet, PathPredicates) {
    EXPECT_TRUE(is_source_path("py"));
    EXPECT_TRUE(is_source_path("a/b.mts"));
    // Extension matching is case-sensitive, and a bare "py" with no dot still counts as source.
    EXPECT_FALSE(is_source_path("a.PY"));
    EXPECT_FALSE(is_source_path("Makefile"));
    // A dot in a directory name gives the file no extension.
    EXPECT_FALSE(is_source_path("pkg.d/tool"));
    EXPECT_TRUE(is_config_like("a/manage.py"));
    EXPECT_TRUE(is_config_like("vite.config.ts"));
    // Only the fuller "vite.config.ts" name is config-like; the bare "config.ts" is not.
    EXPECT_FALSE(is_config_like("config.ts"));
}

TEST(FileSet, InventoryRequestRules) {
    FileSet fs = inventory({"src/util.py", "manage.py", "setup.py", "vite.config.ts", "README.md", "gone.txt"});
    fs.inventory()->contents["gone.txt"] = std::nullopt;
    // Plain source files are not requested on read, whereas the config-like paths below are.
    EXPECT_FALSE(fs.read_text("src/util.py"));
    EXPECT_FALSE(fs.is_requested("src/util.py"));
    for (const char* p : {"manage.py", "setup.py", "vite.config.ts", "README.md"}) {
        EXPECT_FALSE(fs.read_text(p));
        EXPECT_TRUE(fs.is_requested(p)) << p;
    }
    EXPECT_FALSE(fs.incomplete);
    // A path whose contents are explicitly absent is refused, flagged incomplete and never
    // requested.
    EXPECT_FALSE(fs.read_text("gone.txt"));
    EXPECT_TRUE(fs.incomplete);
    EXPECT_FALSE(fs.is_requested("gone.txt"));
    // want forces a request for a path reads alone would skip; repeated reads add no duplicate,
    // leaving five requests.
    fs.want("src/util.py");
    EXPECT_FALSE(fs.read_text("src/util.py"));
    EXPECT_TRUE(fs.is_requested("src/util.py"));
    EXPECT_FALSE(fs.read_text("src/util.py"));
    EXPECT_EQ(fs.inventory()->requests.size(), 5u);
    EXPECT_FALSE(fs.read_text("not/there.txt"));
    EXPECT_FALSE(fs.is_requested("not/there.txt"));
}

TEST(FileSet, InventoryContentsAndLimits) {
    FileSet fs = inventory({"a.txt", "big.txt", "lfs.txt", "lfs41.txt", "bom.txt", "bad.txt"});
    // The listed size is 0, yet the 3,000,000 bytes of contents are still refused, so the byte cap
    // is not judged on the listing alone.
    fs.entries["a.txt"] = 0;
    fs.inventory()->contents["a.txt"] = std::string(3000000, 'x');
    const std::string lfs = "version https://git-lfs.github.com/spec/v1";
    fs.inventory()->contents["lfs.txt"] = lfs + "\noid sha256:0\n";
    // The first 41 bytes of the LFS header read as text; only the full pointer line is refused.
    fs.inventory()->contents["lfs41.txt"] = lfs.substr(0, 41);
    // The byte-order mark and CRLF ending are kept as is, while the invalid UTF-8 pair below is
    // refused.
    fs.inventory()->contents["bom.txt"] = "\xef\xbb\xbfhi\r\n";
    fs.inventory()->contents["bad.txt"] = "\xc3\x28";
    EXPECT_FALSE(fs.read_text("a.txt"));
    EXPECT_TRUE(fs.incomplete);
    EXPECT_EQ(fs.read_text("lfs41.txt"), lfs.substr(0, 41));
    EXPECT_FALSE(fs.read_text("lfs.txt"));
    EXPECT_EQ(fs.read_text("bom.txt"), std::string("\xef\xbb\xbfhi\r\n"));
    EXPECT_FALSE(fs.read_text("bad.txt"));
}

TEST(FileSet, ListingsUseByteOrderPrefixes) {
    FileSet fs = inventory(
        {"package.json", "apps/web/package.json", "apps/web-old/package.json", "src/a.py", "srcx/a.py", "src/b/c.py"});
    EXPECT_EQ(fs.dirs_containing("package.json"), (std::vector<std::string>{"", "apps/web", "apps/web-old"}));
    EXPECT_EQ(fs.dirs_containing("a.py"), (std::vector<std::string>{"src", "srcx"}));
    EXPECT_EQ(fs.dirs_containing("pyproject.toml"), std::vector<std::string>{});
    const auto under = fs.files_under("src");
    ASSERT_EQ(under.size(), 2u);
    EXPECT_EQ(under[0].first, "src/a.py");
    EXPECT_EQ(under[1].first, "src/b/c.py");
    EXPECT_TRUE(fs.files_under(".").empty());
    EXPECT_EQ(fs.files_under("").size(), 6u);
}

TEST(FileSet, TakeFileRequestsTiersAndBudget) {
    FileSet fs = inventory({});
    for (int i = 0; i < 70; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%02d/package.json", i);
        fs.entries[name] = 1;
        fs.read_text(name);
    }
    fs.entries[".nvmrc"] = 1;
    fs.read_text(".nvmrc");
    // 70 manifests at priority 10 and one runtime file at 20 yield a first batch of 64 manifests
    // in path order.
    auto batch = fs.take_file_requests();
    ASSERT_EQ(batch.size(), 64u);
    EXPECT_EQ(batch.front().path, "p00/package.json");
    EXPECT_EQ(batch.back().path, "p63/package.json");
    fs.inventory()->max_files = 10;
    for (int i = 0; i < 7; ++i) fs.inventory()->contents["c" + std::to_string(i)] = "x";
    // With seven contents already held, a limit of 10 files leaves room for three more requests.
    EXPECT_EQ(fs.take_file_requests().size(), 3u);
    fs.inventory()->max_depth = 0;
    fs.inventory()->contents["deep/x"] = "x";
    EXPECT_EQ(fs.take_file_requests().size(), 3u);
    // A limit equal to the seven held contents leaves no room, so nothing is handed out and the
    // set is marked incomplete.
    fs.inventory()->max_files = 7;
    EXPECT_TRUE(fs.take_file_requests().empty());
    EXPECT_TRUE(fs.incomplete);
}

TEST(FileSet, DiskReadsAreCapped) {
    const auto dir = std::filesystem::temp_directory_path() / "zorvan_fileset_test";
    std::filesystem::create_directories(dir);
    {
        // A file of exactly kMaxFileBytes is read; one byte more is refused.
        std::ofstream(dir / "exact.txt", std::ios::binary) << std::string(kMaxFileBytes, 'a');
        std::ofstream(dir / "over.txt", std::ios::binary) << std::string(kMaxFileBytes + 1, 'a');
    }
    FileSet fs;
    fs.source = DiskSource{dir.string()};
    fs.entries["exact.txt"] = kMaxFileBytes;
    fs.entries["over.txt"] = kMaxFileBytes + 1;
    fs.entries["missing.txt"] = 1;
    EXPECT_EQ(fs.read_text("exact.txt")->size(), kMaxFileBytes);
    EXPECT_FALSE(fs.incomplete);
    EXPECT_FALSE(fs.read_text("over.txt"));
    EXPECT_TRUE(fs.incomplete);
    fs.incomplete = false;
    // The listing now shows 10 bytes, but the file on disk is still over the cap, so the cap
    // applies to what is actually read.
    fs.entries["over.txt"] = 10;  // grew after the walk
    EXPECT_FALSE(fs.read_text("over.txt"));
    EXPECT_TRUE(fs.incomplete);
    EXPECT_FALSE(fs.read_text("missing.txt"));
    // A path with an embedded NUL is refused rather than opened at the truncated name.
    EXPECT_FALSE(disk::read_file_capped((dir / "exact.txt").string() + std::string("\0x", 2), kMaxFileBytes));
    EXPECT_FALSE(fs.take_file_requests().size());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorvan::fileset

namespace zorvan::fileset {
namespace {

// with runs the callable under the lock and returns its result; an exception escaping it
// propagates and poisons the mutex, so every later with throws InternalError.
TEST(FileSet, MutexIsPoisonedByAFailureWhileHeld) {
    GuardedMutex mutex;
    EXPECT_EQ(mutex.with([] { return 1; }), 1);
    EXPECT_THROW(mutex.with([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    try {
        mutex.with([] { return 0; });
        FAIL() << "a poisoned mutex was taken";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "lock poisoned");
    }
}

}  // namespace
}  // namespace zorvan::fileset
