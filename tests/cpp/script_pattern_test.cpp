/*
 * Exercises the ScriptPatternFilter built from a compiled glob, together with inventory
 * script-candidate lookup. The filter holds an ASCII-lowercased literal prefix, a suffix, ordered
 * inner literal runs and a minimum byte length, and may_match uses them to reject subjects that
 * cannot match. A randomised check confirms that the filter never rejects a subject the glob
 * matcher accepts. The last test covers build_inventory_file_set with script patterns, which
 * returns nothing until discovery is enabled and then returns the matching source files.
 */
#include "fileset/script_pattern.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fileset/inventory.hpp"

namespace zorvan::fileset {
namespace {

// Compiles the glob and derives its filter; a pattern that fails to compile is flagged as a
// non-fatal failure.
ScriptPatternFilter filter_of(const char* text) {
    const glob::CompileResult compiled = glob::compile(text);
    EXPECT_TRUE(compiled.pattern) << text;
    return make_script_pattern_filter(*compiled.pattern);
}

TEST(ScriptPatternFilter, Parts) {
    // The prefix runs up to the first '*' and the suffix starts after the last one. '?' and "[a]"
    // split the middle into "x", "y" and "zz". min_bytes is 3+1+1+1+1+2+3 = 12, with each
    // single-character token counted as one byte.
    const ScriptPatternFilter f = filter_of("Run*x?Y[a]Zz*.PY");
    EXPECT_EQ(f.prefix, "run");
    EXPECT_EQ(f.suffix, ".py");
    EXPECT_EQ(f.inner, (std::vector<std::string>{"x", "y", "zz"}));
    EXPECT_EQ(f.min_bytes, 12u);
    // A pattern with no wildcard puts all its text in the prefix.
    const ScriptPatternFilter literal = filter_of("serve.py");
    EXPECT_EQ(literal.prefix, "serve.py");
    EXPECT_TRUE(literal.suffix.empty() && literal.inner.empty());
    // A default filter has no constraints, so even the empty subject passes.
    EXPECT_TRUE(may_match(ScriptPatternFilter{}, ""));
}

struct Case {
    const char* pattern;
    const char* subject;
    bool may;
};

class FilterCase : public testing::TestWithParam<Case> {};

TEST_P(FilterCase, RejectsOnlyWhatCannotMatch) {
    const Case& c = GetParam();
    EXPECT_EQ(may_match(filter_of(c.pattern), c.subject), c.may) << c.pattern << " " << c.subject;
}

// Each row shows one rule: a required final literal, ASCII-only case folding, the suffix check,
// inner-run order, no overlap between prefix and suffix, and minimum length.
INSTANTIATE_TEST_SUITE_P(Table, FilterCase,
                         testing::Values(Case{"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaa.py", false},  // no final b
                                         Case{"*a*a*a*a*a*b", "aaaaab", true},
                                         Case{"scripts/*.py", "Scripts/run.PY", true},  // ASCII case folded
                                         Case{"scripts/*.py", "tools/run.py", false}, Case{"*.py", "run.pyw", false},
                                         Case{"*x*y*", "yx", false},  // inner runs keep their order
                                         Case{"*x*y*", "xay", true},
                                         Case{"a*a", "a", false},    // prefix and suffix do not overlap
                                         Case{"???*", "ab", false},  // too short
                                         Case{"é*É", "éÉ", true},    // only ASCII is folded
                                         Case{"é*é", "éÉ", false}));

// Whatever the glob matcher accepts, the filter lets through.
TEST(ScriptPatternFilter, NeverRejectsAMatch) {
    const std::vector<std::string> parts = {"a", "b", "A", "é", ".", "/", "*", "?", "[ab]", "[!a]", "**/", "py"};
    const std::vector<std::string> chars = {"a", "b", "B", "é", ".", "/", "py"};
    std::mt19937 rng(7);
    int matched = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string pattern;
        for (int k = static_cast<int>(rng() % 6) + 1; k > 0; --k) pattern += parts[rng() % parts.size()];
        const glob::CompileResult compiled = glob::compile(pattern);
        if (!compiled.pattern) continue;
        const ScriptPatternFilter f = make_script_pattern_filter(*compiled.pattern);
        for (int m = 0; m < 8; ++m) {
            std::string subject;
            for (int k = static_cast<int>(rng() % 7); k > 0; --k) subject += chars[rng() % chars.size()];
            // Only subjects the real matcher accepts are checked, because the filter is one-sided
            // and may let through subjects that do not match.
            if (!glob::matches(*compiled.pattern, subject, kScriptPatternOptions)) continue;
            ++matched;
            EXPECT_TRUE(may_match(f, subject)) << pattern << " " << subject;
        }
    }
    // Guards against random generation so sparse that the property is barely exercised.
    EXPECT_GT(matched, 1000);
}

}  // namespace
}  // namespace zorvan::fileset

namespace zorvan::fileset {
namespace {

// Candidates come in pattern order, then path order, each path once; only
// source files under the directory count (the extension is case-sensitive,
// the pattern is not), and only once discovery is on.
TEST(ScriptCandidates, PatternOrderThenPathOrder) {
    // The entries are unsorted and include a differently-cased extension, a non-source file and a
    // file outside svc.
    const std::vector<InventoryEntry> entries = {{"svc/b_run.py", 1, false},       {"svc/a_run.py", 1, false},
                                                 {"svc/serve.py", 1, false},       {"svc/tools/SERVE.py", 1, false},
                                                 {"svc/tools/serve.PY", 1, false}, {"svc/run.txt", 1, false},
                                                 {"other/serve.py", 1, false},     {"svc/x/run.js", 1, false}};
    InventoryOptions options;
    // The duplicate "serve.py" is dropped, which leaves three patterns.
    options.script_patterns = {"serve.py", "*run*", "serve.py", "svc/*/*.js"};
    auto built = build_inventory_file_set(entries, {}, options);
    ASSERT_TRUE(std::holds_alternative<FileSet>(built));
    const FileSet& fs = std::get<FileSet>(built);
    EXPECT_EQ(fs.inventory()->script_patterns.size(), 3u);
    // Discovery starts off, so no candidates come back yet.
    EXPECT_TRUE(fs.script_candidates("svc").empty());
    fs.enable_script_discovery();
    // "serve.py" matches the top-level file and, case-insensitively, tools/SERVE.py, but not
    // serve.PY. The "*run*" matches follow in path order, and each path appears only once.
    EXPECT_EQ(fs.script_candidates("svc"), (std::vector<std::string>{"svc/serve.py", "svc/tools/SERVE.py",
                                                                     "svc/a_run.py", "svc/b_run.py", "svc/x/run.js"}));
    // "." and "" both mean the root directory.
    EXPECT_EQ(fs.script_candidates("."), fs.script_candidates(""));
    // From the root, other/serve.py sorts before svc/serve.py within the first pattern's matches.
    EXPECT_EQ(fs.script_candidates("").front(), "other/serve.py");
}

}  // namespace
}  // namespace zorvan::fileset
