/*
 * Tests how Node workspace declarations are read and resolved: pnpm-workspace.yaml text becomes a
 * glob list plus per-line errors, single glob scalars are decoded, patterns are normalized and
 * brace-expanded, and globs are resolved against package directories or matched against one path.
 * Most suites are table-driven, pairing an input with every expected output and comparing them
 * field by field. Several tests feed 100000-item inputs or explosive brace groups and expect
 * bounded results and reported cuts rather than unbounded output. The probe fixture writes real
 * files into a per-test temporary directory and reads them back through the disk layer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ecosystems/node/workspace/pnpm_workspace.hpp"
#include "ecosystems/node/workspace/workspace.hpp"
#include "fileset/fileset.hpp"
#include "platform/disk/disk.hpp"

namespace zorvan::node {
namespace {

using Strings = std::vector<std::string>;

// One parse case: name becomes the gtest parameter name, text is the whole file, and patterns and
// errors are the exact expected vectors, compared in order.
struct PnpmCase {
    const char* name;
    const char* text;
    Strings patterns;
    Strings errors;
};

class PnpmWorkspaceFile : public ::testing::TestWithParam<PnpmCase> {};

TEST_P(PnpmWorkspaceFile, Parses) {
    const PnpmWorkspace r = parse_pnpm_workspace(GetParam().text);
    EXPECT_EQ(r.patterns, GetParam().patterns);
    EXPECT_EQ(r.errors, GetParam().errors);
    // Only a file without any "packages" key holds settings alone.
    const std::string_view text = GetParam().text;
    // The expectation comes from the raw text, so every case containing "packages:" anywhere must
    // report declares_packages true, including EmptyFlowList, which yields no globs.
    EXPECT_EQ(r.declares_packages, text.find("packages:") != std::string_view::npos);
}

// Expected patterns are sorted and deduplicated: CrLfAndDocumentMarkers lists "b" before "a" yet
// expects {"a", "b"}, and Duplicates folds "a", "a," and "'a'" into one glob. Errors name the
// 1-based line they came from.
INSTANTIATE_TEST_SUITE_P(
    Table, PnpmWorkspaceFile,
    ::testing::Values(
        PnpmCase{"BlockList", "packages:\n  - apps/*\n  - 'packages/*'\n", {"apps/*", "packages/*"}, {}},
        PnpmCase{"CrLfAndDocumentMarkers", "---\r\npackages:\r\n  - \"b\"\r\n  - a\r\n...\r\n", {"a", "b"}, {}},
        PnpmCase{"TopLevelItems", "packages:\n- a\n- b\nother: 1\n- c\n", {"a", "b"}, {}},
        PnpmCase{"TopLevelDashAlone", "packages:\n-\n", {}, {"line 2: workspace glob is empty"}},
        PnpmCase{"SingleCharacterEndsList", "packages:\n  - a\nx\n  - b\n", {"a"}, {}},
        PnpmCase{"FlowList", "packages: [apps/*, \"libs/*\"]\n", {"apps/*", "libs/*"}, {}},
        PnpmCase{
            "FlowListUnterminatedQuote", "packages: [apps/*, \"libs/*]\n", {}, {"line 1: unterminated quoted scalar"}},
        PnpmCase{"FlowListTrailingComma", "packages: [a, b,]\n", {}, {"line 1: workspace glob is empty"}},
        PnpmCase{"FlowListQuotedComma", "packages: ['a,b', c]\n", {"a,b", "c"}, {}},
        PnpmCase{"EmptyFlowList", "packages: []\n", {}, {}},
        // A "packages" line ends any block list before it, whatever its value.
        PnpmCase{"EmptyFlowListEndsBlockList",
                 "packages:\n  - a\npackages: []\n  - b\n",
                 {"a"},
                 {"duplicate `packages` key at line 3"}},
        PnpmCase{"BlankFlowList", "packages: [  ]\n", {}, {}},
        PnpmCase{"UnicodeEscape", "packages:\n  - \"a\\u0062\"\n", {"ab"}, {}},
        PnpmCase{
            "ScalarAfterKey", "packages: apps/*\n", {}, {"line 1: only a YAML list is supported after `packages:`"}},
        PnpmCase{"Comments",
                 "# head\npackages: # list\n  - apps/* # web apps\n  - \"x#y\"\n  - 'p#q'#c\n",
                 {"apps/*", "p#q", "x#y"},
                 {}},
        PnpmCase{
            "DuplicateKey", "packages:\n  - a\npackages:\n  - b\n", {"a", "b"}, {"duplicate `packages` key at line 3"}},
        PnpmCase{"SettingsOnly", "catalog:\n  react: ^18\nonlyBuiltDependencies:\n  - esbuild\n", {}, {}},
        PnpmCase{"EmptyFile", "", {}, {}},
        PnpmCase{"IndentedNonItem",
                 "packages:\n  - a\n  b\n  - c\n",
                 {"a", "c"},
                 {"line 3: expected a `- <workspace glob>` list item"}},
        PnpmCase{"IndentedOutsideList", "catalog:\n  - a\npackages: []\n", {}, {}},
        PnpmCase{
            "BadItems",
            "packages:\n  - '\n  - [a]\n  - \"a\" b\n  - {x: 1}\n  - ''\n",
            {},
            {"line 2: unterminated single-quoted workspace glob", "line 3: unsupported YAML workspace glob construct",
             "line 4: invalid double-quoted workspace glob: parse error at line 1, column 5: syntax error while "
             "parsing value - invalid literal; last read: '\"a\" b'; expected end of input",
             "line 5: unsupported YAML workspace glob construct", "line 6: workspace glob is empty"}},
        PnpmCase{"Duplicates", "packages:\n  - a\n  - a,\n  - 'a'\n", {"a"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// One scalar case: an empty glob means the scalar is rejected, and error then holds only the
// expected start of the message.
struct ScalarCase {
    const char* text;
    std::optional<std::string> glob;
    std::string error;
};

class GlobScalarItem : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(GlobScalarItem, Decodes) {
    const GlobScalar r = parse_workspace_glob_scalar(GetParam().text);
    EXPECT_EQ(r.glob, GetParam().glob) << GetParam().text;
    if (!GetParam().glob) {
        // Only a prefix of length error.size() is compared, so double-quoted failures can omit the
        // JSON parser's detail that follows the fixed text.
        EXPECT_EQ(r.error.substr(0, GetParam().error.size()), GetParam().error) << r.error;
    }
}

// Unquoted scalars lose surrounding spaces and trailing commas; single quotes escape a quote by
// doubling it; double quotes take JSON-style escapes, so a lone surrogate or a missing close quote
// fails; an embedded newline is refused; anchor, alias, tag and block characters pass through as
// plain glob text.
INSTANTIATE_TEST_SUITE_P(
    Table, GlobScalarItem,
    ::testing::Values(ScalarCase{"  apps/* ,, ", "apps/*", ""},
                      ScalarCase{" , ", std::nullopt, "workspace glob is empty"}, ScalarCase{"'it''s'", "it's", ""},
                      ScalarCase{"'a", std::nullopt, "unterminated single-quoted"},
                      ScalarCase{"'", std::nullopt, "unterminated single-quoted"},
                      ScalarCase{"\"\"", std::nullopt, "workspace glob is empty"},
                      ScalarCase{"''", std::nullopt, "workspace glob is empty"}, ScalarCase{"\"a\\tb\"", "a\tb", ""},
                      ScalarCase{"\"\\ud800\"", std::nullopt, "invalid double-quoted workspace glob: "},
                      ScalarCase{"\"open", std::nullopt, "invalid double-quoted workspace glob: "},
                      ScalarCase{"a\nb", std::nullopt, "unsupported YAML workspace glob construct"},
                      ScalarCase{"&anchor *alias !tag |", "&anchor *alias !tag |", ""}));

TEST(WorkspaceFile, FlowListDropsEveryItemOnFirstBadOne) {
    const PnpmWorkspace r = parse_pnpm_workspace("packages: [a, '', b]\npackages: [c]\n");
    EXPECT_EQ(r.patterns, Strings{"c"});
    EXPECT_EQ(r.errors, (Strings{"line 1: workspace glob is empty", "duplicate `packages` key at line 2"}));
}

// Each input holds 100000 items, so any per-item rescan of earlier text would make these runs
// slow; only counts are checked.
TEST(WorkspaceFile, LargeInputsStayLinear) {
    std::string text = "packages:\n";
    for (int i = 0; i < 100000; ++i) text += "  - 'p" + std::to_string(i) + "/*' # c\n";
    EXPECT_EQ(parse_pnpm_workspace(text).patterns.size(), 100000u);
    std::string flow = "packages: [";
    for (int i = 0; i < 100000; ++i) flow += (i ? ", p" : "p") + std::to_string(i);
    flow += "]";
    EXPECT_EQ(parse_pnpm_workspace(flow).patterns.size(), 100000u);
    // An unbalanced quote swallows the rest of its line only.
    std::string quotes = "packages:\n";
    // Each line is `- "\"\"\"`: an opening quote, three escaped quotes and no closing quote, so
    // every line yields exactly one error and none spills into the next.
    for (int i = 0; i < 50000; ++i) quotes += "  - \"\\\"\\\"\\\"\n";
    const PnpmWorkspace r = parse_pnpm_workspace(quotes);
    EXPECT_EQ(r.errors.size(), 50000u);
}

// One normalization case: an empty normalized value means rejection, and error must then match
// exactly.
struct NormalizeCase {
    const char* pattern;
    std::optional<std::string> normalized;
    const char* error;
};

class NormalizePattern : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePattern, Normalizes) {
    const NormalizedPattern r = normalize_workspace_pattern(GetParam().pattern);
    EXPECT_EQ(r.pattern, GetParam().normalized) << GetParam().pattern;
    if (!GetParam().normalized) {
        EXPECT_EQ(r.error, GetParam().error);
    }
}

// Normalization trims spaces, turns backslashes into slashes, drops leading "./" and "/",
// collapses repeated slashes, and strips a trailing slash and a trailing "/package.json". So
// "/package.json" loses its leading slash and becomes "package.json", while "." stays the root and
// "./" empties to an error. Any ".." component is refused, but "..b" is an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizePattern,
    ::testing::Values(
        NormalizeCase{"./packages/*/", "packages/*", ""}, NormalizeCase{"packages/*/package.json", "packages/*", ""},
        NormalizeCase{" .\\apps\\web\\ ", "apps/web", ""}, NormalizeCase{"././//a//", "a", ""},
        NormalizeCase{"package.json", "package.json", ""}, NormalizeCase{".", ".", ""},
        NormalizeCase{"./", std::nullopt, "empty pattern"}, NormalizeCase{"/package.json", "package.json", ""},
        NormalizeCase{"//", std::nullopt, "empty pattern"}, NormalizeCase{"  ", std::nullopt, "empty pattern"},
        NormalizeCase{"../shared", std::nullopt, "pattern escapes the workspace root"},
        NormalizeCase{"a/../b", std::nullopt, "pattern escapes the workspace root"},
        NormalizeCase{"a\\..", std::nullopt, "pattern escapes the workspace root"},
        NormalizeCase{"a/..b", "a/..b", ""}));

// The group runs from the first "{" to the next "}", so "{{a,b}" splits into "{a" and "b". When
// that group has no comma, as in "{a}/{b,c}", nothing after it expands either; an unclosed group
// stays literal text, and spaces inside alternatives are kept.
TEST(BraceExpansion, ExpandsFirstGroupWithCommaRecursively) {
    EXPECT_EQ(expand_braces("packages/{a,b}"), (Strings{"packages/a", "packages/b"}));
    EXPECT_EQ(expand_braces("packages/{a}"), (Strings{"packages/{a}"}));
    EXPECT_EQ(expand_braces("{a}/{b,c}"), (Strings{"{a}/{b,c}"}));
    EXPECT_EQ(expand_braces("{a,b}/{c,d}"), (Strings{"a/c", "a/d", "b/c", "b/d"}));
    EXPECT_EQ(expand_braces("x{,y}"), (Strings{"x", "xy"}));
    EXPECT_EQ(expand_braces("{ a , b }"), (Strings{" a ", " b "}));
    EXPECT_EQ(expand_braces("{{a,b}"), (Strings{"{a", "b"}));
    EXPECT_EQ(expand_braces("a{b,c"), (Strings{"a{b,c"}));
}

// Eight groups give 2^8 = 256 globs, which is allowed; a ninth gives 512 and is refused. The
// 200000-character suffix case yields only two globs, so that refusal rests on a limit other than
// the number of results.
TEST(BraceExpansion, RefusesExplosiveExpansions) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "{a,b}";
    EXPECT_FALSE(expand_braces(thirty).has_value());
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += "{a,b}";
    ASSERT_TRUE(expand_braces(eight).has_value());
    EXPECT_EQ(expand_braces(eight)->size(), 256u);
    EXPECT_FALSE(expand_braces(eight + "{a,b}").has_value());
    EXPECT_FALSE(expand_braces("{" + std::string(100000, ',') + "}").has_value());
    EXPECT_FALSE(expand_braces("{a,b}" + std::string(200000, 'x')).has_value());
}

// Fixed package tree for the resolution cases: "." is the root package, and "packages/web/sub" is
// nested with no package at "packages/web".
Strings package_dirs() {
    return {".", "apps/web", "packages/a", "packages/b", "packages/legacy", "packages/web/sub", "tools"};
}

// One resolution case: expected members, patterns reported as unmatched, and errors, each compared
// in order.
struct ResolveCase {
    const char* name;
    Strings patterns;
    Strings members;
    Strings unmatched;
    Strings errors;
};

class ResolveMembers : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveMembers, Resolves) {
    const MemberResolution r = resolve_workspace_members(GetParam().patterns, package_dirs());
    EXPECT_EQ(r.members, GetParam().members);
    EXPECT_EQ(r.unmatched_patterns, GetParam().unmatched);
    EXPECT_EQ(r.errors, GetParam().errors);
}

// Exclusions apply wherever they stand, matching ignores case, "*" spans one level (so "*" finds
// "tools" but not "apps/web") and "**" reaches nested directories. Normalization failures such as
// "../x" produce only an error, while glob syntax errors are also listed as unmatched, once per
// failing expansion, so "{a,b}/x**" reports its error twice. A brace group with one valid
// alternative still contributes that alternative's members.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveMembers,
    ::testing::Values(
        ResolveCase{"ExcludeAfter", {"packages/*", "!packages/legacy"}, {"packages/a", "packages/b"}, {}, {}},
        ResolveCase{"ExcludeBefore", {"!packages/legacy", "packages/*"}, {"packages/a", "packages/b"}, {}, {}},
        ResolveCase{"Braces", {"packages/{a,b}", "packages/{a}"}, {"packages/a", "packages/b"}, {"packages/{a}"}, {}},
        ResolveCase{"CaseInsensitive", {"Packages/*"}, {"packages/a", "packages/b", "packages/legacy"}, {}, {}},
        ResolveCase{
            "Recursive", {"packages/**"}, {"packages/a", "packages/b", "packages/legacy", "packages/web/sub"}, {}, {}},
        ResolveCase{"RootAndLeadingStar", {".", "*"}, {".", "tools"}, {}, {}},
        ResolveCase{"Unmatched", {"libs/*", "!libs/x"}, {}, {"libs/*"}, {}},
        ResolveCase{"Invalid",
                    {"../x", "!", "a/***", "{a,b}/x**"},
                    {},
                    {"a/***", "{a,b}/x**"},
                    {"invalid workspace glob `../x`: pattern escapes the workspace root",
                     "invalid workspace glob `!`: empty pattern",
                     "invalid workspace glob `a/***`: Pattern syntax error near position 4: wildcards are either "
                     "regular `*` or recursive `**`",
                     "invalid workspace glob `{a,b}/x**`: Pattern syntax error near position 3: recursive wildcards "
                     "must form a single path component",
                     "invalid workspace glob `{a,b}/x**`: Pattern syntax error near position 3: recursive wildcards "
                     "must form a single path component"}},
        ResolveCase{"PartlyInvalidExpansion",
                    {"{apps/*,[z-a]}"},
                    {"apps/web"},
                    {},
                    {"invalid workspace glob `{apps/*,[z-a]}`: Pattern syntax error near position 1: invalid range "
                     "pattern"}},
        ResolveCase{"TooManyBraces",
                    {"{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}"},
                    {},
                    {},
                    {"invalid workspace glob `{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}`: brace expansion yields "
                     "more than 256 globs"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Every pattern is a literal path: the first 3000 name existing directories and the other 97000
// are unmatched, without errors.
TEST(ResolveMembers, ManyPatternsAgainstManyPackagesStayBounded) {
    Strings dirs;
    for (int i = 0; i < 3000; ++i) dirs.push_back("packages/p" + std::to_string(i));
    Strings patterns;
    for (int i = 0; i < 100000; ++i) patterns.push_back("packages/p" + std::to_string(i));
    MemberResolution r = resolve_workspace_members(patterns, dirs);
    EXPECT_EQ(r.members.size(), 3000u);
    EXPECT_EQ(r.unmatched_patterns.size(), 97000u);
    EXPECT_TRUE(r.errors.empty());

    // Globs without a literal prefix cannot be narrowed; the work budget
    // stops them with one problem instead of running for minutes, and the
    // resolution says it was cut. Globs naming one path are lookups the
    // budget never drops, wherever they stand.
    patterns.clear();
    for (int i = 0; i < 100000; ++i) patterns.push_back("*/*" + std::to_string(i) + "*");
    patterns.push_back("[p]ackages/p2999");
    patterns.push_back("!packages/p1");
    r = resolve_workspace_members(patterns, dirs);
    // However many globs the budget dropped, exactly one error reports it.
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("were not resolved"), std::string::npos);
    EXPECT_TRUE(r.cut);
    EXPECT_FALSE(r.members.empty());
    // The literal-style glob placed after 100000 wildcard globs still matches, and the exclusion
    // of "packages/p1" still takes effect.
    EXPECT_TRUE(std::binary_search(r.members.begin(), r.members.end(), "packages/p2999"));
    EXPECT_FALSE(std::binary_search(r.members.begin(), r.members.end(), "packages/p1"));
}

TEST(ResolveMembers, OneCharacterClassesAreLookups) {
    // "[p]" names "p": such globs cost a lookup, so the expensive-looking
    // ones sorting first spend no budget the literal ones need.
    Strings dirs, patterns;
    for (int i = 0; i < 1000; ++i) dirs.push_back("packages/p" + std::to_string(1000 + i));
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(1000 + i);
        // Even i puts "[p]" in the first component, odd i puts "[Pp]" in the second; with
        // case-insensitive matching both are one-character classes. Only n from 1000 to 1999 name
        // an existing directory, so 1000 globs match and 99000 are unmatched.
        patterns.push_back(i % 2 == 0 ? "[p]ackages/p" + n : "packages/[Pp]" + n);
    }
    // '[' sorts before 'p', so every "[p]ackages/..." glob lands ahead of every "packages/..."
    // one.
    std::sort(patterns.begin(), patterns.end());
    const MemberResolution r = resolve_workspace_members(patterns, dirs);
    EXPECT_EQ(r.members, dirs);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_FALSE(r.cut);
    EXPECT_EQ(r.unmatched_patterns.size(), 99000u);
}

struct SimplifyCase {
    const char* pattern;
    const char* path;
    bool member;
};

class ClassSimplification : public ::testing::TestWithParam<SimplifyCase> {};

// A glob resolved through the lookup agrees with the matcher itself.
TEST_P(ClassSimplification, AgreesWithMatcher) {
    const MemberResolution r = resolve_workspace_members({GetParam().pattern}, {GetParam().path});
    EXPECT_EQ(!r.members.empty(), GetParam().member);
    EXPECT_EQ(workspace_pattern_matches(GetParam().pattern, GetParam().path), GetParam().member);
}

// "[p]" matches "Pkg" because case is ignored; a negated class is not treated as a single name;
// "[/]" never matches a separator; matching covers the whole path, so "pkgs" fails; a non-ASCII
// character inside a class still matches that character in the path.
INSTANTIATE_TEST_SUITE_P(Table, ClassSimplification,
                         ::testing::Values(SimplifyCase{"[p]kg", "Pkg", true}, SimplifyCase{"[P]kg", "pkg", true},
                                           SimplifyCase{"[pP]kg", "pkg", true}, SimplifyCase{"[!p]kg", "pkg", false},
                                           SimplifyCase{"a[/]b", "a/b", false}, SimplifyCase{"[pq]kg", "qkg", true},
                                           SimplifyCase{"[p]kg", "pkgs", false},
                                           SimplifyCase{"p[\u00e9]", "p\u00e9", true}),
                         [](const auto& test) { return "Case" + std::to_string(test.index); });

struct MatchCase {
    const char* pattern;
    const char* path;
    bool expected;
};

class PatternMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatches, MatchesOnePath) {
    EXPECT_EQ(workspace_pattern_matches(GetParam().pattern, GetParam().path), GetParam().expected)
        << GetParam().pattern << " vs " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PatternMatches,
    ::testing::Values(MatchCase{"packages/*", "packages/web", true}, MatchCase{"Packages/*", "packages/web", true},
                      MatchCase{"packages/*", "packages/web/sub", false},
                      MatchCase{"./packages/*/package.json", "packages/web", true},
                      MatchCase{"packages/{a,b}", "packages/b", true}, MatchCase{"packages/{a}", "packages/{a}", true},
                      MatchCase{"../packages/*", "packages/web", false},
                      MatchCase{"!packages/*", "packages/web", false}, MatchCase{"packages/***", "packages/web", false},
                      MatchCase{"apps\\*", "apps/api", true}));

class ProbeDeclaration : public ::testing::Test {
protected:
    void SetUp() override {
        // The run's random seed and the test name make the directory name distinct per test;
        // removing it before creating it clears anything left from an earlier run.
        dir_ = std::filesystem::temp_directory_path() /
               ("zorvan_probe_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::optional<std::string> read(const std::string& name) {
        // Reads go through the same capped disk read as the file set, with its byte limit.
        return disk::read_file_capped(disk::join(dir_.string(), name), fileset::kMaxFileBytes);
    }
    std::optional<Strings> probe() {
        // The result of reading each file is passed straight to the probe, including for a file
        // this test never wrote.
        return probe_workspace_declaration(read("package.json"), read("pnpm-workspace.yaml"));
    }
    std::filesystem::path dir_;
};

// A missing file, no "workspaces" key, truncated JSON, and a workspaces string holding the byte
// 0xff all leave nothing declared.
TEST_F(ProbeDeclaration, NothingDeclared) {
    EXPECT_FALSE(probe().has_value());
    write("package.json", R"({"name": "x"})");
    EXPECT_FALSE(probe().has_value());
    write("package.json", R"({"workspaces": )");
    EXPECT_FALSE(probe().has_value());
    write("package.json", "{\"workspaces\": [\"\xff\"]}");
    EXPECT_FALSE(probe().has_value());
}

// Strings are kept as written, without trimming; non-strings and repeats are dropped, and
// first-seen order is kept. The object form reads its "packages" array, and a null "workspaces"
// still declares an empty list.
TEST_F(ProbeDeclaration, PackageJsonWorkspaces) {
    write("package.json", R"({"workspaces": [" b ", 1, "a", "a"]})");
    EXPECT_EQ(probe(), (Strings{" b ", "a"}));
    write("package.json", R"({"workspaces": {"packages": ["x"]}})");
    EXPECT_EQ(probe(), Strings{"x"});
    write("package.json", R"({"workspaces": null})");
    EXPECT_EQ(probe(), Strings{});
}

TEST_F(ProbeDeclaration, PnpmWorkspaceCountsEvenWithErrors) {
    write("package.json", R"({"workspaces": ["a"]})");
    write("pnpm-workspace.yaml", "packages:\n  - b\n  - '\n");
    EXPECT_EQ(probe(), (Strings{"a", "b"}));
    write("package.json", "[");
    // package.json is now unparseable and the pnpm file maps rather than lists packages, yet the
    // "packages" key still makes the declaration present and empty.
    write("pnpm-workspace.yaml", "packages:\n  web: apps/web\n");
    EXPECT_EQ(probe(), Strings{});
    // A settings-only file declares nothing.
    write("pnpm-workspace.yaml", "nothing: here\n");
    EXPECT_EQ(probe(), std::nullopt);
}

}  // namespace
}  // namespace zorvan::node
