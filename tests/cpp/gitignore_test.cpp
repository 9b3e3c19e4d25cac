/*
 * Checks the gitignore layer: parse_rules turns rule text into a RuleSet plus per-line errors,
 * match gives one set's Decision for a path and whether it is a directory, and decide combines
 * several sets into one answer. A table of rule texts runs through parse_rules with an empty base
 * directory and then match. Further tests cover error reporting, rules parsed for a subdirectory,
 * how sets combine, and how long the wildmatch compiler and matcher take on patterns with many
 * stars.
 */
#include "platform/gitignore/gitignore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gitignore/wildmatch.hpp"

namespace zorvan::gitignore {
namespace {

// One table row: rule text with its lines separated by newlines, the path to test, whether that
// path is a directory, and the Decision that match must return.
struct MatchCase {
    const char* rules;
    const char* path;
    bool is_dir;
    Decision expected;
};

// Lets gtest print a failing row; the rule text goes through PrintToString so that control
// characters such as newlines show escaped on one line.
std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
    return os << "rules=" << ::testing::PrintToString(std::string(c.rules)) << " path=" << c.path
              << " dir=" << c.is_dir;
}

class RootRules : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RootRules, DecideLikeGit) {
    const MatchCase& c = GetParam();
    // An empty base directory puts every rule at the root, so an anchored rule matches from the
    // start of the path.
    const ParsedRules parsed = parse_rules(c.rules, "");
    EXPECT_EQ(match(parsed.rules, c.path, c.is_dir), c.expected);
}

constexpr char kNulRule[] = "ab\0cd";
constexpr Decision I = Decision::Ignore;
constexpr Decision W = Decision::Whitelist;
constexpr Decision N = Decision::None;

// Every row stands alone. A multi-line rules string shows that the last matching line decides:
// "*\n!keep" gives W for keep, while "!keep\n*" gives I.
INSTANTIATE_TEST_SUITE_P(
    Table, RootRules,
    ::testing::Values(
        // Basename rules match at any depth; anchored ones only at the root.
        MatchCase{"*.py", "a/b.py", false, I}, MatchCase{"*.py", "b.pyc", false, N},
        MatchCase{"/a.py", "a.py", false, I}, MatchCase{"/a.py", "x/a.py", false, N},
        MatchCase{"doc/a", "doc/a", false, I}, MatchCase{"doc/a", "x/doc/a", false, N},
        // Directory-only rules.
        MatchCase{"foo/", "foo", false, N}, MatchCase{"foo/", "foo", true, I}, MatchCase{"foo/", "x/foo", true, I},
        MatchCase{"a/b/", "a/b", true, I}, MatchCase{"a/b/", "a/b", false, N},
        // Negation, the last matching rule winning.
        MatchCase{"*\n!keep", "keep", false, W}, MatchCase{"!keep\n*", "keep", false, I},
        MatchCase{"*.log\n!a.log", "x/a.log", false, W},
        // Comments, escapes, blank lines.
        MatchCase{"#a", "#a", false, N}, MatchCase{"\\#a", "#a", false, I}, MatchCase{"\\!a", "!a", false, I},
        MatchCase{"\n\n   \n", "   ", false, N}, MatchCase{"\\a", "a", false, I},
        // Trailing spaces: dropped unless escaped; tabs are kept.
        MatchCase{"a   ", "a", false, I}, MatchCase{"a   ", "a ", false, N}, MatchCase{"a\\ ", "a ", false, I},
        MatchCase{"a\\  ", "a ", false, I}, MatchCase{"a \\ ", "a  ", false, I}, MatchCase{"a\t", "a\t", false, I},
        MatchCase{"a\t", "a", false, N},
        // Line endings and a byte-order mark.
        MatchCase{"a\r\nb\r\n", "b", false, I},
        MatchCase{"\xEF\xBB\xBF"
                  "a",
                  "a", false, I},
        // "**" in every position.
        MatchCase{"**/b", "b", false, I}, MatchCase{"**/b", "x/y/b", false, I}, MatchCase{"a/**/b", "a/b", false, I},
        MatchCase{"a/**/b", "a/x/y/b", false, I}, MatchCase{"a/**/b", "ab/b", false, N},
        MatchCase{"a/**", "a", true, N}, MatchCase{"a/**", "a/x/y", false, I}, MatchCase{"**", "x/y", false, I},
        MatchCase{"a**b", "axxb", false, I}, MatchCase{"a**b", "ax/b", false, N},
        MatchCase{"x/a**b", "x/ay/b", false, N},
        // After the literal head of an anchored rule, "**" counts as a whole component (as in git).
        MatchCase{"ab**/c", "ab/x/c", false, I}, MatchCase{"ab**/c", "abz/y/c", false, I},
        // "*" and "?" never match "/".
        MatchCase{"a/*", "a/b", false, I}, MatchCase{"a/*", "a/b/c", false, N}, MatchCase{"a?b", "a/b", false, N},
        MatchCase{"*/b", "x/b", false, I}, MatchCase{"*/b", "x/y/b", false, N},
        // Sets.
        MatchCase{"[a-c]", "b", false, I}, MatchCase{"[a-c]", "d", false, N}, MatchCase{"[!a]", "b", false, I},
        MatchCase{"[!a]", "a", false, N}, MatchCase{"[^a]", "a", false, N}, MatchCase{"[]]", "]", false, I},
        MatchCase{"[]a]", "a", false, I}, MatchCase{"[-a]", "-", false, I}, MatchCase{"[a-]", "-", false, I},
        MatchCase{"[c-a]x", "bx", false, N}, MatchCase{"[[:digit:]]x", "1x", false, I},
        MatchCase{"[[:upper:][:digit:]]", "Q", false, I}, MatchCase{"[[:space:]]", "\v", false, N},
        MatchCase{"[[:]", ":", false, I}, MatchCase{"[\\]]", "]", false, I}, MatchCase{"a[/]b", "a/b", false, N},
        MatchCase{"[!a]", "\xC3", false, I},
        // Malformed rules match nothing.
        MatchCase{"[a", "[a", false, N}, MatchCase{"a\\", "a\\", false, N}, MatchCase{"[[:foo:]]", "f", false, N},
        // A NUL byte ends the rule.
        MatchCase{kNulRule, "ab", false, I}));

TEST(ParseRules, ReportsRejectedLinesWithGitMessageShape) {
    const ParsedRules parsed = parse_rules("ok\n[abc\n!x\\\n[[:nope:]]\n", "");
    ASSERT_EQ(parsed.errors.size(), 3u);
    EXPECT_EQ(parsed.errors[0].line, 2u);
    EXPECT_EQ(parsed.errors[0].message, "error parsing glob '[abc': unclosed character class");
    EXPECT_EQ(parsed.errors[1].line, 3u);
    EXPECT_EQ(parsed.errors[1].message, "error parsing glob '!x\\': dangling '\\'");
    EXPECT_EQ(parsed.errors[2].line, 4u);
    EXPECT_EQ(parsed.errors[2].message, "error parsing glob '[[:nope:]]': invalid character class name 'nope'");
    // Rejected lines leave no rule behind, so the set holds only the rule from "ok".
    ASSERT_EQ(parsed.rules.rules.size(), 1u);
    EXPECT_EQ(match(parsed.rules, "ok", false), Decision::Ignore);
}

TEST(ParseRules, AnchoredAtTheirDirectory) {
    // With base "sub", "/a" and "b/c" are anchored at sub/, while "d" matches at any depth below
    // sub/.
    const ParsedRules parsed = parse_rules("/a\nb/c\nd\n", "sub");
    const RuleSet& set = parsed.rules;
    EXPECT_EQ(match(set, "sub/a", false), I);
    EXPECT_EQ(match(set, "sub/x/a", false), N);
    EXPECT_EQ(match(set, "a", false), N);
    EXPECT_EQ(match(set, "sub/b/c", false), I);
    EXPECT_EQ(match(set, "sub/x/b/c", false), N);
    EXPECT_EQ(match(set, "sub/x/d", false), I);
    // The directory itself is not below its own rules.
    EXPECT_EQ(match(parse_rules("sub\n", "sub").rules, "sub", true), N);
    // The base counts as a whole path component, not as a string prefix, so subx/d lies outside
    // sub.
    EXPECT_EQ(match(set, "subx/d", false), N);
}

TEST(Decide, NearestSetWinsAndIgnoredDirectoriesStayClosed) {
    const RuleSet root = parse_rules("*.log\nlogs/\n", "").rules;
    const RuleSet sub = parse_rules("!*.log\n", "src").rules;
    const RuleSet logs = parse_rules("!keep.log\n", "logs").rules;
    const std::vector<const RuleSet*> sets{&root, &logs, &sub};
    EXPECT_EQ(decide(sets, "a.log", false), I);
    EXPECT_EQ(decide(sets, "src/a.log", false), W);
    EXPECT_EQ(decide(sets, "src/deep/a.log", false), W);
    // The whitelisting rule lives inside an ignored directory: git never reads it.
    EXPECT_EQ(decide(sets, "logs/keep.log", false), I);
    // logs is ignored through the root set's "logs/" rule, which is why logs/keep.log stays
    // ignored above.
    EXPECT_EQ(decide(sets, "logs", true), I);
    // No set has a rule for other.txt, so no set decides and the result is N.
    EXPECT_EQ(decide(sets, "other.txt", false), N);
}

TEST(Decide, ReincludedDirectoryContentsFollowTheirOwnRules) {
    const RuleSet root = parse_rules("/*\n!/keep/\n/keep/*.tmp\n", "").rules;
    const std::vector<const RuleSet*> sets{&root};
    EXPECT_EQ(decide(sets, "x.py", false), I);
    // Once keep is re-included, no rule matches keep/x.py, so the result is N rather than W.
    EXPECT_EQ(decide(sets, "keep/x.py", false), N);
    EXPECT_EQ(decide(sets, "keep/x.tmp", false), I);
    EXPECT_EQ(decide(sets, "other/x.py", false), I);
}

TEST(Wildmatch, NoExponentialBacktracking) {
    // Classic worst case for backtracking matchers.
    std::string pattern;
    // Thirty "*a" pieces followed by "*b", run against 3000 a's. A matcher that tried every way to
    // split the text among the stars would not finish, so the test completes only if wildmatch
    // avoids that.
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "*b";
    // compile_wildmatch sets ok for a well-formed pattern, and its compiled pattern is what
    // wildmatch takes.
    const WildmatchCompiled c = compile_wildmatch(pattern);
    ASSERT_TRUE(c.ok);
    const std::string text(3000, 'a');
    // The text has no b, so the final "*b" can never match.
    EXPECT_FALSE(wildmatch(c.pattern, text));
    EXPECT_TRUE(wildmatch(c.pattern, text + "b"));
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "**/a/";
    deep += "b";
    const WildmatchCompiled d = compile_wildmatch(deep);
    ASSERT_TRUE(d.ok);
    std::string path;
    for (int i = 0; i < 500; ++i) path += "a/";
    // The path ends in c instead of b, so no way of splitting it matches.
    EXPECT_FALSE(wildmatch(d.pattern, path + "c"));
    EXPECT_TRUE(wildmatch(d.pattern, path + "b"));
}

}  // namespace
}  // namespace zorvan::gitignore
