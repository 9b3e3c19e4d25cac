/*
 * Tests detect_workspace over in-memory file sets: it reads the root pyproject.toml's
 * [tool.uv.workspace] members and exclude globs, combines them with Node workspace declarations
 * given by the caller, and returns the workspace kind, its member directories in byte order with
 * "." first, and diagnostics. inventory builds a FileSet backed by an InventorySource that holds
 * each file's text, so no disk is touched, and codes flattens diagnostics into comparable strings.
 * Other tests check that the compiled uv pattern decides exactly as the plain glob matcher does,
 * and that hostile pattern lists end within a match budget that marks the set incomplete.
 */
#include "ecosystems/assembly/workspace_detection.hpp"

#include <gtest/gtest.h>

namespace zorvan::assembly {
namespace {

// Each path gets an entry sized to its text and a copy of the text in the inventory; inventory()
// is called only after the source holds an InventorySource.
fileset::FileSet inventory(std::initializer_list<std::pair<const char*, const char*>> files) {
    fileset::FileSet fs;
    fs.source.emplace<fileset::InventorySource>();
    for (const auto& [path, text] : files) {
        fs.entries[path] = std::string_view(text).size();
        fs.inventory()->contents[path] = std::string(text);
    }
    return fs;
}

std::vector<std::string> codes(const WorkspaceDetection& d) {
    std::vector<std::string> out;
    // Joins code, message and path; a diagnostic without a path ends in a bare "@".
    for (const auto& x : d.diagnostics) out.push_back(x.code + " " + x.message + " @" + x.path.value_or(""));
    return out;
}

TEST(WorkspaceDetection, UvMembersMissingPyprojectAndExclude) {
    const fileset::FileSet fs = inventory({
        {"pyproject.toml",
         "[tool.uv.workspace]\nmembers = ['./packages/*', 'libs/*', 'Tools/**/x']\nexclude = ['packages/legacy']\n"},
        {"packages/a/pyproject.toml", "[project]\nname='a'\n"},
        {"packages/b/README.md", "b"},
        {"packages/legacy/setup.py", ""},
        {".hidden/tool/pyproject.toml", "[project]\nname='h'\n"},
        {"tools/deep/x/pyproject.toml", "[project]\nname='x'\n[tool.uv.workspace]\n"},
        {"libs", "not a directory"},
    });
    const WorkspaceDetection d = detect_workspace(fs, {}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->kind, "uv");
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "packages/a", "tools/deep/x"}));
    EXPECT_EQ(codes(d), (std::vector<std::string>{
                            "ZR400 workspace member `packages/b` is missing a pyproject.toml @.",
                            "ZR402 workspace members glob `libs/*` matched nothing @.",
                            "ZR401 nested workspace: member declares its own [tool.uv.workspace] @tools/deep/x",
                        }));
}

// The ** pattern does not descend into hidden directories, so .hidden/tool is not a member and the
// glob is reported as matching nothing.
TEST(WorkspaceDetection, HiddenDirectoriesNeverMatch) {
    const fileset::FileSet fs = inventory({
        {"pyproject.toml", "[tool.uv.workspace]\nmembers = ['**/tool']\n"},
        {".hidden/tool/pyproject.toml", "[project]\n"},
    });
    const WorkspaceDetection d = detect_workspace(fs, {}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{"."}));
    EXPECT_EQ(codes(d), (std::vector<std::string>{"ZR402 workspace members glob `**/tool` matched nothing @."}));
}

TEST(WorkspaceDetection, NoMembersAndDisabledPython) {
    // A workspace table without members still gives the root as its only member.
    const fileset::FileSet fs = inventory({{"pyproject.toml", "[tool.uv.workspace]\n"}});
    const WorkspaceDetection d = detect_workspace(fs, {}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{"."}));
    // With the third argument false, the uv workspace is not detected at all.
    EXPECT_FALSE(detect_workspace(fs, {}, false, true).workspace);
    // A pyproject.toml that ends inside a table header yields no workspace.
    EXPECT_FALSE(detect_workspace(inventory({{"pyproject.toml", "[tool.uv"}}), {}, true, true).workspace);
}

// Only the declaration whose dir is "." shapes the result: its members join the root, the nested
// declaration's sub/x does not appear, its unmatched pattern becomes a ZR402 at ".", and its
// package manager, pnpm, names the kind.
TEST(WorkspaceDetection, NodeAloneAndMixed) {
    node::NodeWorkspaceDeclaration nested;
    nested.dir = "sub";
    nested.members = {"sub/x"};
    node::NodeWorkspaceDeclaration root;
    root.dir = ".";
    root.members = {"web", "apps/a"};
    root.unmatched_patterns = {"tools/*"};
    root.package_manager.package_manager = "pnpm";
    const fileset::FileSet plain = inventory({{"package.json", "{}"}});
    WorkspaceDetection d = detect_workspace(plain, {nested, root}, true, true);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->kind, "pnpm");
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "apps/a", "web"}));
    EXPECT_EQ(codes(d), (std::vector<std::string>{"ZR402 workspace members glob `tools/*` matched nothing @."}));
    root.package_manager.package_manager.reset();
    // Without a package manager the kind is plain "node".
    EXPECT_EQ(detect_workspace(plain, {root}, true, true).workspace->kind, "node");
    // With the fourth argument false, Node declarations are ignored, and with no uv table there is
    // no workspace.
    EXPECT_FALSE(detect_workspace(plain, {root}, true, false).workspace);

    const fileset::FileSet uv = inventory({
        {"pyproject.toml", "[tool.uv.workspace]\nmembers = ['web']\n"},
        {"web/pyproject.toml", "[project]\n"},
    });
    // A uv workspace and a root Node declaration together give the kind "mixed", with members
    // merged so web appears once.
    d = detect_workspace(uv, {root}, true, true);
    EXPECT_EQ(d.workspace->kind, "mixed");
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "apps/a", "web"}));
}

// The compiled form with its length and prefix pre-checks decides exactly
// what the plain matcher decides.
TEST(UvPattern, PrechecksAgreeWithThePlainMatcher) {
    // The patterns cover case, backslash, ?, [..] and [!..], runs of **, non-ASCII ü and Ü, an
    // unclosed "[" and "***".
    const std::vector<std::string> patterns = {
        "packages/*", "Packages/*",    "packages\\*",   "pack?ges/a", "**/x",        "**/**/**/x", "a/**/**/b", "a/**",
        "*",          "[pq]ackages/*", "PACKAGES/[!b]", "packages/a", "packages/ab", "*/*/*",      "ü/*",       "Ü/*",
        "[",          "a/***",
    };
    const std::vector<std::string> dirs = {
        "packages", "packages/a", "packages/b", "Packages/A", "a",   "a/b", "a/x/b",
        "a/x/y/b",  "x",          "deep/x",     "deep/er/x",  "ü/a", "Ü/a", "packages/a/x",
    };
    // Case-insensitive, * and ? never cross '/', a leading dot can be matched, and backslash
    // counts as a separator.
    constexpr glob::MatchOptions options{.case_sensitive = false,
                                         .require_literal_separator = true,
                                         .require_literal_leading_dot = false,
                                         .backslash_is_separator = true};
    for (const std::string& p : patterns) {
        const glob::CompileResult plain = glob::compile(p);
        const UvPattern compiled = compile_uv_pattern(p);
        for (const std::string& d : dirs) {
            // A pattern glob::compile rejects counts as matching no directory.
            const bool expected = plain.pattern && glob::matches(*plain.pattern, d, options);
            EXPECT_EQ(uv_pattern_matches(compiled, d), expected) << p << " vs " << d;
            // The overload taking the raw pattern string must agree as well.
            EXPECT_EQ(uv_pattern_matches(p, d), expected) << p << " vs " << d;
            if (expected) {
                std::string lower = d;
                // Only A to Z are lowered; for every true match the compiled prefix must start the
                // folded name and min_length must not exceed its length, so neither pre-check can
                // reject a real member.
                for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                EXPECT_EQ(lower.compare(0, compiled.prefix.size(), compiled.prefix), 0) << p << " vs " << d;
                EXPECT_GE(d.size(), compiled.min_length) << p << " vs " << d;
            }
        }
    }
}

TEST(WorkspaceDetection, PrefixIndexFindsMembersWhateverTheirCase) {
    const fileset::FileSet fs = inventory({
        {"pyproject.toml", "[tool.uv.workspace]\nmembers = ['Apps/*', 'apps\\b', 'zz*']\n"},
        {"apps/a/pyproject.toml", "[project]\n"},
        {"apps/b/pyproject.toml", "[project]\n"},
        {"APPS/c/pyproject.toml", "[project]\n"},
        {"appsx/d/pyproject.toml", "[project]\n"},
    });
    const WorkspaceDetection d = detect_workspace(fs, {}, true, false);
    ASSERT_TRUE(d.workspace);
    EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "APPS/c", "apps/a", "apps/b"}));
    EXPECT_EQ(codes(d), (std::vector<std::string>{"ZR402 workspace members glob `zz*` matched nothing @."}));
    EXPECT_FALSE(fs.incomplete);
}

// A megabyte-long pattern, a long run of "**/" and more patterns than any
// workspace has all finish quickly; when the match budget runs out, the rest
// is left unexamined and the file set says the result is partial.
TEST(WorkspaceDetection, HostilePatternListsAreBounded) {
    // Builds a set with dirs filler directories, d100000 upward, each holding x.txt, plus d1/x
    // with an empty pyproject.toml as the only directory meant to match.
    auto with_members = [](const std::string& members, std::size_t dirs) {
        fileset::FileSet fs;
        fs.source.emplace<fileset::InventorySource>();
        const std::string text = "[tool.uv.workspace]\nmembers = [" + members + "]\n";
        fs.entries["pyproject.toml"] = text.size();
        fs.inventory()->contents["pyproject.toml"] = text;
        for (std::size_t i = 0; i < dirs; ++i) fs.entries["d" + std::to_string(100000 + i) + "/x.txt"] = 1;
        fs.entries["d1/x/pyproject.toml"] = 0;
        fs.inventory()->contents["d1/x/pyproject.toml"] = "";
        return fs;
    };
    {
        // Two patterns of a million characters each match nothing, giving two diagnostics, and
        // finish within the budget, so the set stays complete.
        const fileset::FileSet fs =
            with_members("'*" + std::string(1000000, 'a') + "', '" + std::string(1000000, 'b') + "'", 5000);
        const WorkspaceDetection d = detect_workspace(fs, {}, true, false);
        EXPECT_EQ(d.diagnostics.size(), 2u);
        EXPECT_FALSE(fs.incomplete);
    }
    {
        std::string recursive;
        for (int i = 0; i < 200000; ++i) recursive += "**/";
        const fileset::FileSet fs = with_members("'" + recursive + "x'", 5000);
        const WorkspaceDetection d = detect_workspace(fs, {}, true, false);
        ASSERT_TRUE(d.workspace);
        EXPECT_EQ(d.workspace->members, (std::vector<std::string>{".", "d1/x"}));
        EXPECT_FALSE(fs.incomplete);
    }
    {
        std::string many;
        // 2000 patterns checked against 5000 directories exceed the match budget, so the rest is
        // left unexamined and the set is marked incomplete.
        for (int i = 0; i < 2000; ++i) many += "'*" + std::to_string(i) + "*', ";
        const fileset::FileSet fs = with_members(many, 5000);
        const WorkspaceDetection d = detect_workspace(fs, {}, true, false);
        ASSERT_TRUE(d.workspace);
        EXPECT_TRUE(fs.incomplete);
    }
}

}  // namespace
}  // namespace zorvan::assembly
