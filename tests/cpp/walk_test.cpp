/*
 * Exercises walk_directory on real temporary trees built by TempTree: which files enter the
 * FileSet under paths relative to the root, which directories are pruned, and how ignore files,
 * symbolic links, a file budget and a depth limit shape the result and its problems. Sizes are
 * checked through size_of and read_text, which take a file's metadata only when asked. Raw POSIX
 * calls (mkfifo, mkdirat, openat, chmod, unlink) build the cases std::filesystem cannot, such as
 * FIFOs, unreadable files and trees deeper than a full path allows. display_form, which shows
 * invalid UTF-8 with replacement characters, is tested at the end.
 */
#include "fileset/walk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/disk.hpp"

namespace zorvan::fileset {
namespace {

namespace fs = std::filesystem;

// A temporary directory tree, removed afterwards.
class TempTree {
public:
    // `base` defaults to the system's temporary directory.
    explicit TempTree(const fs::path& base = fs::temp_directory_path()) {
        // mkdtemp replaces the trailing six X's in the buffer with a unique suffix and creates the
        // directory, which is why a writable copy of the template is passed.
        std::string tmpl = (base / "zorvan-walk-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
    }
    ~TempTree() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing; a tree that cannot be fully
        // removed is left behind silently.
        fs::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    // The two parts are joined as text with '/', so rel may name nested paths such as "a/b/c.txt";
    // nothing is normalised.
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    void file(const std::string& rel, const std::string& content = "x") const {
        // Missing parents are created first, so a test can place a file deep in a tree with one
        // call; content defaults to the single byte "x".
        fs::create_directories(fs::path(path(rel)).parent_path());
        // Binary mode writes the bytes exactly, including an empty string; the temporary stream is
        // closed at the end of this statement, before any walk starts.
        std::ofstream(path(rel), std::ios::binary) << content;
    }
    void dir(const std::string& rel) const { fs::create_directories(path(rel)); }
    void link(const std::string& target, const std::string& rel) const {
        fs::create_directories(fs::path(path(rel)).parent_path());
        // The target is stored as given, so a relative target such as "target.txt" or ".."
        // resolves against the link's own directory, not the test's working directory.
        fs::create_symlink(target, path(rel));
    }

private:
    std::string root_;
};

// Returns the entry paths in the order the FileSet iterates them; the expected lists in the tests
// are written in byte order of the paths.
std::vector<std::string> keys(const FileSet& s) {
    std::vector<std::string> out;
    for (const auto& [path, size] : s.entries) out.emplace_back(path);
    return out;
}

using Paths = std::vector<std::string>;

// Shorthand for the common case: no file budget, links not followed, no extra ignore file names
// and no depth limit unless given.
FileSet walk(const TempTree& t, std::optional<std::uint64_t> max_files = std::nullopt, bool follow = false,
             const std::vector<std::string>& extra = {}, std::optional<std::uint64_t> max_depth = std::nullopt) {
    return walk_directory(t.root(), max_files, follow, extra, max_depth);
}

TEST(Walk, MissingOrNonDirectoryRoot) {
    TempTree t;
    t.file("f.txt");
    // Three roots that cannot be walked: a missing path, a regular file, and a path with an
    // embedded NUL (the two-argument string keeps both bytes). Each gives an empty set with
    // exactly one problem, and the source still records the root exactly as given.
    for (const std::string& root :
         std::vector<std::string>{t.path("nope"), t.path("f.txt"), t.root() + std::string("\0x", 2)}) {
        const FileSet s = walk_directory(root, std::nullopt, false, {}, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<DiskSource>(s.source));
        EXPECT_EQ(std::get<DiskSource>(s.source).root, root);
        EXPECT_TRUE(s.entries.empty());
        EXPECT_FALSE(s.budget_exceeded);
        EXPECT_FALSE(s.incomplete);
        ASSERT_EQ(s.problems.size(), 1u);
        EXPECT_EQ(s.problems[0].message, "scan root does not exist or is not a directory");
        // The problem names the root in its display form, not as the raw string.
        EXPECT_EQ(s.problems[0].path, display_form(root));
    }
}

// Some directories are dropped for their name at any depth (node_modules, __pycache__, .git, names
// ending in .egg-info); the dist, env and build cases here each hold a marker file and are dropped
// with their contents, while a/dist, holding no PKG-INFO, is kept. Names that only resemble one
// (venvx, the file .env, .github) stay.
TEST(Walk, PrunedNamesAndMarkers) {
    TempTree t;
    t.file("node_modules/x/a.js");
    t.file("sub/node_modules/b.js");
    t.file("dist/PKG-INFO");
    t.file("dist/x.py");
    t.file("a/dist/x.py");
    t.file("env/bin/activate");
    t.file("env/lib.py");
    t.file("build/pyvenv.cfg");
    t.file("pkg.egg-info/PKG-INFO");
    t.file(".egg-info/x");
    t.file("__pycache__/m.pyc");
    t.file(".git/config");
    t.file("lib/node_modules");  // a file of that name is kept
    t.file(".env");
    t.file(".github/workflows/ci.yml");
    t.file("venvx/ok.py");
    const FileSet s = walk(t);
    EXPECT_EQ(keys(s), (Paths{".env", ".github/workflows/ci.yml", "a/dist/x.py", "lib/node_modules", "venvx/ok.py"}));
    EXPECT_TRUE(s.problems.empty());
}

// The root is walked even when it is named node_modules and holds pyvenv.cfg; only the nested
// node_modules below it is pruned, and paths are relative to the given root.
TEST(Walk, RootIsNeverPrunedByName) {
    TempTree t;
    t.file("node_modules/a.js");
    t.file("node_modules/pyvenv.cfg");
    t.file("node_modules/node_modules/b.js");
    const FileSet s = walk_directory(t.path("node_modules"), std::nullopt, false, {}, std::nullopt);
    EXPECT_EQ(keys(s), (Paths{"a.js", "pyvenv.cfg"}));
}

// Sizes are byte counts: "hello" gives 5, the empty file 0, and a path never listed gives nullopt;
// asking for sizes records no read problems.
TEST(Walk, SizesComeFromMetadata) {
    TempTree t;
    t.file("a.txt", "hello");
    t.file("d/b.txt", "");
    const FileSet s = walk(t);
    EXPECT_EQ(keys(s), (Paths{"a.txt", "d/b.txt"}));
    EXPECT_EQ(s.size_of("a.txt"), 5u);
    EXPECT_EQ(s.size_of("d/b.txt"), 0u);
    EXPECT_EQ(s.size_of("c.txt"), std::nullopt);
    EXPECT_TRUE(s.read_problems.empty());
}

// The walk reads no metadata of a file it need not: sizes are taken when a
// file is read or its size asked for. What the analysis sees is the same as
// with sizes taken during the walk, for oversized and unreadable files and
// for files gone before they are read (reported as the walk reported them).
TEST(Walk, MetadataTakenWhenNeededGivesTheSameResults) {
    TempTree t;
    // One byte over kMaxFileBytes and exactly kMaxFileBytes, so both sides of the size limit are
    // compared.
    t.file("big.txt", std::string(kMaxFileBytes + 1, 'x'));
    t.file("exact.txt", std::string(kMaxFileBytes, 'x'));
    // The chmod to mode 0 below makes this file unreadable to an unprivileged user.
    t.file("locked.txt", "secret");
    ::chmod(t.path("locked.txt").c_str(), 0);
    t.file("gone.txt", "soon gone");
    t.file("ok.txt", "fine");
    const FileSet lazy = walk(t);
    // The same set with every size taken now, as a walk reading all
    // metadata would have recorded it.
    FileSet eager;
    // eager takes the same disk source, so both sets read from the same root.
    eager.source.emplace<DiskSource>(std::get<DiskSource>(lazy.source));
    // Records each size as an eager walk would have, taken while every listed file still exists.
    for (const auto& [path, size] : lazy.entries) eager.entries[path] = *lazy.size_of(path);
    EXPECT_TRUE(lazy.read_problems.empty());
    // Deleted only after eager is built, so the later read of gone.txt through lazy finds the file
    // missing.
    ASSERT_EQ(::unlink(t.path("gone.txt").c_str()), 0);

    for (const std::string path : {"big.txt", "exact.txt", "locked.txt", "ok.txt"}) {
        // Reset before each read, so incomplete reflects only the path just read.
        lazy.incomplete = eager.incomplete = false;
        // The value read, or nullopt for the oversized and unreadable files, must be identical
        // whether the size was known beforehand or not.
        EXPECT_EQ(lazy.read_text(path), eager.read_text(path)) << path;
        EXPECT_EQ(lazy.incomplete, eager.incomplete) << path;
        EXPECT_EQ(lazy.size_of(path), eager.size_of(path)) << path;
    }
    EXPECT_TRUE(lazy.read_problems.empty());
    // A file gone before it is read: the problem the walk gives a file that
    // vanishes between listing and metadata.
    lazy.incomplete = false;
    EXPECT_EQ(lazy.read_text("gone.txt"), std::nullopt);
    EXPECT_TRUE(lazy.incomplete);
    ASSERT_EQ(lazy.read_problems.size(), 1u);
    // The read problem uses the same message prefix the walk gives a metadata failure, followed by
    // the ENOENT text from disk::error_text.
    EXPECT_EQ(lazy.read_problems[0], (FileProblem{"gone.txt", "metadata unavailable: " + disk::error_text(ENOENT)}));
    EXPECT_EQ(lazy.size_of("gone.txt"), std::nullopt);
}

// One table row: files to create, the budget, the paths expected to survive and whether
// budget_exceeded is set.
struct BudgetCase {
    Paths files;
    std::uint64_t max_files;
    Paths expected;
    bool exceeded;
};

// Lets gtest name a failing row by its file count and budget instead of printing its raw bytes.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.files.size() << " files, max_files " << c.max_files; }

class Budget : public ::testing::TestWithParam<BudgetCase> {};

// budget_exceeded is set only when a file beyond the budget is met: two files with max_files 2 are
// not exceeded, while one file with max_files 0 is.
TEST_P(Budget, StopsAtTheFirstFileBeyondTheBudget) {
    TempTree t;
    for (const auto& f : GetParam().files) t.file(f);
    const FileSet s = walk(t, GetParam().max_files);
    EXPECT_EQ(keys(s), GetParam().expected);
    EXPECT_EQ(s.budget_exceeded, GetParam().exceeded);
}

INSTANTIATE_TEST_SUITE_P(Table, Budget,
                         ::testing::Values(BudgetCase{{"a.txt", "b.txt", "c.txt"}, 2, {"a.txt", "b.txt"}, true},
                                           BudgetCase{{"a.txt", "b.txt"}, 2, {"a.txt", "b.txt"}, false},
                                           BudgetCase{{"a.txt"}, 0, {}, true},
                                           // Directories and files are visited in name order, mixed: a/ before a.txt.
                                           BudgetCase{{"a.txt", "a/x"}, 1, {"a/x"}, true}));

// Depth counts directory levels below the root: 0 keeps only root files, 1 adds a/x.py, and
// a/b/y.py, two levels down, is never listed.
TEST(Walk, MaxDepth) {
    TempTree t;
    t.file("r.py");
    t.file("a/x.py");
    t.file("a/b/y.py");
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {}, 0)), (Paths{"r.py"}));
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {}, 1)), (Paths{"a/x.py", "r.py"}));
    // Ignore files below the limit are not read either.
    t.file("a/b/.gitignore", "*\n");
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {}, 1)), (Paths{"a/x.py", "r.py"}));
}

// outside is a second tree, so the links point at a file inside the root, a file outside it, a
// directory outside it, and a missing target.
TEST(Walk, SymbolicLinks) {
    TempTree outside;
    outside.file("secret.txt", "s");
    outside.file("d/in.txt");
    TempTree t;
    t.file("target.txt", "12345");
    t.link("target.txt", "link.txt");
    t.link(outside.path("secret.txt"), "out.txt");
    t.link(outside.path("d"), "outdir");
    t.link("missing", "dangling");
    // Without following, every link is left out, even the one to a file inside the root.
    EXPECT_EQ(keys(walk(t)), (Paths{"target.txt"}));
    const FileSet s = walk(t, std::nullopt, true);
    // When links are followed, one to a file inside the root is listed under its own name with the
    // target's size (5 here); links leaving the root stay out, and the dangling link is the only
    // problem.
    EXPECT_EQ(keys(s), (Paths{"link.txt", "target.txt"}));
    EXPECT_EQ(s.size_of("link.txt"), 5u);
    EXPECT_EQ(s.size_of("target.txt"), 5u);
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_EQ(s.problems[0].path, "dangling");
    EXPECT_EQ(s.problems[0].message, "metadata unavailable: No such file or directory");
}

// a/up (..) and self (.) both lead back to the root, so each is reported as a loop pointing to an
// ancestor, both at the root's display path, and a/f.txt is listed only once.
TEST(Walk, LinkLoopsAreReportedNotFollowed) {
    TempTree t;
    t.file("a/f.txt");
    t.link("..", "a/up");
    t.link(".", "self");
    const FileSet s = walk(t, std::nullopt, true);
    EXPECT_EQ(keys(s), (Paths{"a/f.txt"}));
    ASSERT_EQ(s.problems.size(), 2u);
    EXPECT_EQ(s.problems[0].path, display_form(t.root()));
    EXPECT_EQ(s.problems[0].message, "File system loop found: " + t.root() + "/a/up points to an ancestor " + t.root());
    EXPECT_EQ(s.problems[1].message, "File system loop found: " + t.root() + "/self points to an ancestor " + t.root());
}

// Following a link to a directory inside the root lists its files a second time under the link's
// path; without following only real/a.py appears.
TEST(Walk, LinkedDirectoryInsideTheRootIsWalkedUnderItsOwnPath) {
    TempTree t;
    t.file("real/a.py", "ab");
    t.link("real", "alias");
    EXPECT_EQ(keys(walk(t, std::nullopt, true)), (Paths{"alias/a.py", "real/a.py"}));
    EXPECT_EQ(keys(walk(t)), (Paths{"real/a.py"}));
}

// Each level links twice to the next: without a bound the last directory
// would be walked under 2^39 paths.
TEST(Walk, DirectoryReachedThroughLinksIsWalkedABoundedNumberOfTimes) {
    // Directories l0 to l39 sit in the root; each of l0 to l38 holds links a and b to the next
    // one. Taken together with the second half, a directory is walked at most 16 times: 16 copies
    // of f.txt appear, and one directory reached through its real path plus 15 aliases, 16 ways in
    // all, raises no problem.
    TempTree t;
    constexpr int kLevels = 40;
    for (int i = 0; i + 1 < kLevels; ++i) {
        // The relative target is resolved from inside li, so "../l(i+1)" names the sibling
        // directory one level on.
        const std::string next = "../l" + std::to_string(i + 1);
        t.link(next, "l" + std::to_string(i) + "/a");
        t.link(next, "l" + std::to_string(i) + "/b");
    }
    // f.txt exists only in the last level, l39, so every copy counted below is one distinct path
    // to it.
    t.file("l" + std::to_string(kLevels - 1) + "/f.txt");
    const FileSet s = walk(t, std::nullopt, true);
    std::size_t copies = 0;
    // ends_with yields a bool, which adds 0 or 1 to the count.
    for (const auto& [path, size] : s.entries) copies += path.ends_with("/f.txt");
    EXPECT_EQ(copies, 16u);
    ASSERT_FALSE(s.problems.empty());
    EXPECT_EQ(s.problems[0].path, display_form(t.root()));
    EXPECT_TRUE(
        s.problems[0].message.starts_with("directory reached through symbolic links too many times: " + t.root() + "/"))
        << s.problems[0].message;
    // One problem per directory left out, however often it is reached again.
    EXPECT_LE(s.problems.size(), static_cast<std::size_t>(kLevels));
    // A few aliases of one directory are all walked.
    TempTree u;
    u.file("real/a.py");
    for (int i = 0; i < 15; ++i) u.link("real", "alias" + std::to_string(i));
    // The real path plus 15 aliases give 16 entries, all of them listed.
    EXPECT_EQ(walk(u, std::nullopt, true).entries.size(), 16u);
    EXPECT_TRUE(walk(u, std::nullopt, true).problems.empty());
}

TEST(Walk, IgnoreFilePrecedence) {
    TempTree t;
    t.file("a.log");
    t.file("b.log");
    t.file("c.log");
    t.file("d.log");
    t.file("sub/a.log");
    // Traced for the root: exclude ignores every log but d.log; .gitignore re-includes a.log; .one
    // re-includes b.log then ignores a.log; .two ignores b.log and re-includes c.log. The last
    // applicable rule wins, so a.log and b.log are dropped, c.log and d.log kept, and
    // sub/.gitignore re-includes sub/a.log.
    t.file(".git/info/exclude", "*.log\n!d.log\n");
    t.file(".gitignore", "!a.log\n");
    t.file(".one", "!b.log\na.log\n");
    t.file(".two", "b.log\n!c.log\n");
    t.file("sub/.gitignore", "!a.log\n");
    const FileSet s = walk(t, std::nullopt, false, {".one", ".two"});
    // info/exclude < .gitignore < .one < .two in one directory; nearer directories win.
    EXPECT_EQ(keys(s), (Paths{".gitignore", ".one", ".two", "c.log", "d.log", "sub/.gitignore", "sub/a.log"}));
    // A repeated name takes the place of its last mention.
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {".two", ".one", ".two"})), keys(s));
    // With .one mentioned last it now outranks .two, so its !b.log wins and b.log is listed.
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {".one", ".two", ".one"})),
              (Paths{".gitignore", ".one", ".two", "b.log", "c.log", "d.log", "sub/.gitignore", "sub/a.log"}));
}

// app/.dockerignore hides *.md in app and its subdirectories, while README.md at the root, above
// it, stays.
TEST(Walk, ExtraIgnoreFilesApplyBelowTheirDirectory) {
    TempTree t;
    t.file("app/.dockerignore", "*.md\n");
    t.file("app/README.md");
    t.file("app/x/NOTES.md");
    t.file("README.md");
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {".dockerignore"})), (Paths{"README.md", "app/.dockerignore"}));
    // A name may lead into a subdirectory of each directory.
    t.file("app/x/.cfg/ignore", "NOTES.md\n");
    // ".cfg/ignore" is looked up under each directory; in app/x it hides NOTES.md, and with
    // .dockerignore no longer given, app/README.md returns.
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {".cfg/ignore"})),
              (Paths{"README.md", "app/.dockerignore", "app/README.md", "app/x/.cfg/ignore"}));
    // A name holding NUL names no file.
    EXPECT_EQ(keys(walk(t, std::nullopt, false, {std::string(".dockerignore\0x", 14)})),
              (Paths{"README.md", "app/.dockerignore", "app/README.md", "app/x/.cfg/ignore", "app/x/NOTES.md"}));
}

TEST(Walk, GitLfsPointerIgnoreFile) {
    TempTree t;
    t.file(".gitignore", "version https://git-lfs.github.com/spec/v1\noid sha256:abc\nsize 12\n");
    t.file("a.py");
    const FileSet s = walk(t);
    EXPECT_EQ(keys(s), (Paths{".gitignore", "a.py"}));
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_EQ(s.problems[0].path, ".gitignore");
    EXPECT_EQ(s.problems[0].message, "Git LFS pointer does not contain the file content");
    EXPECT_TRUE(s.incomplete);
}

TEST(Walk, SpecialFilesAreNeitherOpenedNorListed) {
    TempTree t;
    // Opening a FIFO for reading blocks until a writer appears, so these FIFOs, used as ignore
    // files and as a plain entry, must be skipped without being opened and without a problem.
    ASSERT_EQ(::mkfifo(t.path(".gitignore").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(t.path("pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(t.path(".dockerignore").c_str(), 0644), 0);
    t.file("a.py");
    // Links are followed and .dockerignore is requested, so the follow path and the extra ignore
    // lookup both meet a FIFO.
    const FileSet s = walk(t, std::nullopt, true, {".dockerignore"});
    EXPECT_EQ(keys(s), (Paths{"a.py"}));
    EXPECT_TRUE(s.problems.empty());
}

// Names that are not UTF-8, or hold a backslash, are left out with one problem each, in path
// order; invalid bytes show as U+FFFD (EF BF BD), and a bad directory name leaves out everything
// below it.
TEST(Walk, NamesThatAreNoRepositoryPaths) {
    TempTree t;
    t.file("ok.py");
    t.file("bad\xff.py");
    t.file("dir\xfe/x.py");
    t.file("a\\b.py");
    t.file("c\\d/e.py");
    const FileSet s = walk(t);
    EXPECT_EQ(keys(s), (Paths{"ok.py"}));
    std::vector<std::pair<std::string, std::string>> problems;
    for (const auto& p : s.problems) problems.emplace_back(p.path, p.message);
    EXPECT_EQ(problems, (std::vector<std::pair<std::string, std::string>>{
                            {"a\\b.py", "path is not a valid repository path"},
                            {"bad\xEF\xBF\xBD.py", "path is not valid UTF-8"},
                            {"c\\d/e.py", "path is not a valid repository path"},
                            {"dir\xEF\xBF\xBD/x.py", "path is not valid UTF-8"},
                        }));
}

// The pattern bad* removes the invalid-UTF-8 name before its name is checked, so no problem is
// raised for it.
TEST(Walk, IgnoredEntriesAreDroppedBeforeOtherChecks) {
    TempTree t;
    t.file(".gitignore", "bad*\n");
    t.file("bad\xff.py");
    t.file("good.py");
    const FileSet s = walk(t);
    EXPECT_EQ(keys(s), (Paths{".gitignore", "good.py"}));
    EXPECT_TRUE(s.problems.empty());
}

TEST(Walk, DeepTreeNeedsNeitherRecursionNorOneDescriptorPerLevel) {
    // Deep trees are removed far faster from a memory file system.
    std::error_code ec;
    // /dev/shm is used only when it is a writable directory; otherwise the system temporary
    // directory.
    const bool shm = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
    TempTree t(shm ? fs::path("/dev/shm") : fs::temp_directory_path());
    // 3000 levels, with a second branch at every level so that every level
    // resumes after its deep branch finished.
    constexpr int kDepth = 3000;
    // The tree is built through directory descriptors with mkdirat and openat, because a full path
    // 3000 levels deep runs past 6000 bytes, longer than PATH_MAX on Linux.
    int fd = ::open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        ASSERT_EQ(::mkdirat(fd, "e", 0755), 0);
        const int f = ::openat(fd, "e/f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(f, 0);
        ::close(f);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // Only one descriptor stays open: the parent is closed once the child is opened.
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(fd);
    const FileSet s = walk(t);
    // One file per level, each level's e/f, so 3000 entries.
    EXPECT_EQ(s.entries.size(), static_cast<std::size_t>(kDepth));
    EXPECT_TRUE(s.problems.empty());
    std::string deepest;
    // The loop enters d after each level, so the last e lies under 2999 d's, one fewer than the
    // level count.
    for (int i = 0; i < kDepth - 1; ++i) deepest += "d/";
    deepest += "e/f";
    EXPECT_TRUE(s.contains(deepest));
}

TEST(Walk, LargeDirectoryAfterManyDirectoriesIsListedWhole) {
    // Past its first directories the walk may end listings at a short read;
    // a directory needing many reads still gives every entry.
    TempTree t;
    // 200 small directories come first in name order, so z is listed only after many directories.
    for (int i = 0; i < 200; ++i) t.file("a" + std::to_string(1000 + i) + "/f");
    std::set<std::string> want;
    for (int i = 0; i < 2000; ++i) {
        // A varying run of 0 to 239 'n's after the index gives names of many lengths, so directory
        // reads return differing numbers of entries; for example i = 7 gives 259 % 240 = 19.
        std::string name = std::to_string(i) + "-" + std::string(static_cast<std::size_t>((i * 37) % 240), 'n');
        t.file("z/" + name);
        want.insert("z/" + name);
    }
    const FileSet s = walk(t);
    EXPECT_TRUE(s.problems.empty());
    // 200 files in the small directories plus 2000 in z.
    EXPECT_EQ(s.entries.size(), 2200u);
    for (const std::string& p : want) EXPECT_TRUE(s.contains(p)) << p;
}

TEST(DisplayForm, ReplacesInvalidSequences) {
    EXPECT_EQ(display_form("abc"), "abc");
    // Valid multi-byte UTF-8, here é as C3 A9, passes unchanged.
    EXPECT_EQ(display_form("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(display_form("a\xFF"
                           "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(display_form("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence: one replacement
    // Unlike the truncated sequence, an encoded surrogate is replaced byte by byte: three bytes
    // give three replacements.
    EXPECT_EQ(display_form("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

}  // namespace
}  // namespace zorvan::fileset
