/*
 * Tests the glob compiler and matcher. compile turns a pattern into tokens or into an error with a
 * position, matches runs those tokens against a path under MatchOptions, and literal_prefix and
 * has_recursive_wildcard inspect a compiled pattern. Most cases go through the match helper with
 * kPathRules; the helper compiles first and fails the test if compiling fails. A plain
 * backtracking matcher over the same tokens serves as an oracle on random small inputs, and long
 * adversarial inputs check that matching time does not blow up.
 */
#include "platform/glob/glob.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zorvan::glob {
namespace {

// Case-insensitive, and separators can only be matched literally. The other options keep their
// defaults, so leading dots and backslashes get no special treatment.
const MatchOptions kPathRules{.case_sensitive = false, .require_literal_separator = true};

// Compiles and matches in one step. A pattern that fails to compile records a test failure and
// returns false, so every table row must use a valid pattern.
bool match(std::string_view pattern, std::string_view path, const MatchOptions& options = kPathRules) {
    const CompileResult r = compile(pattern);
    EXPECT_TRUE(r.pattern.has_value()) << pattern;
    if (!r.pattern) return false;
    return matches(*r.pattern, path, options);
}

// A pattern, a path, and whether matching under kPathRules must succeed.
struct MatchCase {
    const char* pattern;
    const char* path;
    bool expected;
};

class GlobMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(GlobMatch, MatchesUnderPathRules) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(match(c.pattern, c.path), c.expected) << c.pattern << " vs " << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatch,
    ::testing::Values(
        // literals, "?" and "*"
        MatchCase{"abc", "abc", true}, MatchCase{"abc", "abcd", false}, MatchCase{"abc", "ab", false},
        MatchCase{"", "", true}, MatchCase{"", "a", false}, MatchCase{"a?c", "abc", true},
        MatchCase{"a?c", "ac", false}, MatchCase{"a?c", "a/c", false}, MatchCase{"*", "", true},
        MatchCase{"*", "anything", true}, MatchCase{"*", "a/b", false}, MatchCase{"a*", "a", true},
        MatchCase{"*.py", "main.py", true}, MatchCase{"*.py", "dir/main.py", false},
        MatchCase{"scripts/*.py", "scripts/run.py", true}, MatchCase{"scripts/*.py", "scripts/sub/run.py", false},
        MatchCase{"*a*b", "xaybzb", true}, MatchCase{"*a*b", "xaybz", false},
        // case folding and leading dots
        MatchCase{"RUN.PY", "run.py", true}, MatchCase{"Packages/*", "packages/web", true},
        MatchCase{"packages/*", "packages/web/sub", false}, MatchCase{"*", ".hidden", true},
        MatchCase{"a/*", "a/.env", true}, MatchCase{"?env", ".env", true},
        // classes
        MatchCase{"[abc]", "b", true}, MatchCase{"[abc]", "d", false}, MatchCase{"[a-c]x", "bx", true},
        MatchCase{"[!a-c]x", "bx", false}, MatchCase{"[!a-c]x", "dx", true}, MatchCase{"[]]", "]", true},
        MatchCase{"[!]]", "]", false}, MatchCase{"[!]]", "a", true}, MatchCase{"[a-]", "-", true},
        MatchCase{"[*]", "*", true}, MatchCase{"[*]", "a", false}, MatchCase{"[A-C]", "b", true},
        MatchCase{"[a-c]", "B", true}, MatchCase{"[!a]", "A", false}, MatchCase{"a[/]b", "a/b", false},
        MatchCase{"a[!x]b", "a/b", false}, MatchCase{"[é]", "é", true}, MatchCase{"?", "é", true},
        MatchCase{"??", "é", false},
        // "**"
        MatchCase{"a/**/b", "a/b", true}, MatchCase{"a/**/b", "a/x/b", true}, MatchCase{"a/**/b", "a/x/y/b", true},
        MatchCase{"a/**/b", "a/xb", false}, MatchCase{"a/**/b", "ab", false}, MatchCase{"**/b", "b", true},
        MatchCase{"**/b", "x/y/b", true}, MatchCase{"**/b", "x/yb", false}, MatchCase{"a/**", "a/x", true},
        MatchCase{"a/**", "a/x/y", true}, MatchCase{"a/**", "a", false}, MatchCase{"a/**", "ab/x", false},
        MatchCase{"**", "a/b/c", true}, MatchCase{"**", "", true}, MatchCase{"**/*.py", "a/b/c.py", true},
        MatchCase{"**/*.py", "c.py", true}, MatchCase{"a/**/**/b", "a/b", true},
        MatchCase{"a/**/b/**/c", "a/x/b/y/z/c", true}, MatchCase{"a/**/b/**/c", "a/x/c", false},
        MatchCase{"apps/**/web", "apps/.hidden/web", true}));

// Each option changes the answer on its own. With the defaults, "*" and "?" cross "/" and case
// matters.
TEST(Glob, OptionsChangeSeparatorCaseAndDotRules) {
    const MatchOptions loose{};
    EXPECT_TRUE(match("*", "a/b", loose));
    EXPECT_TRUE(match("a?b", "a/b", loose));
    EXPECT_FALSE(match("ABC", "abc", loose));
    // With require_literal_leading_dot, a "." at the start of the path or just after a "/" must be
    // matched by a literal dot. "?", "*", a class and "**" may not consume it.
    const MatchOptions dots{
        .case_sensitive = true, .require_literal_separator = true, .require_literal_leading_dot = true};
    EXPECT_FALSE(match("*", ".env", dots));
    EXPECT_FALSE(match("?env", ".env", dots));
    EXPECT_FALSE(match("[.]env", ".env", dots));
    EXPECT_TRUE(match(".*", ".env", dots));
    // This dot does not lead a component, so "*" may take it.
    EXPECT_TRUE(match("a*", "a.b", dots));
    EXPECT_FALSE(match("**/x", ".git/x", dots));
    EXPECT_FALSE(match("a/**", "a/.git/x", dots));
    EXPECT_TRUE(match("a/**", "a/b/x", dots));
    // With backslash_is_separator, "\" acts as "/" in both path and pattern. So "libs\*" is read
    // as a separator followed by a star, not as an escaped star.
    const MatchOptions backslash{
        .case_sensitive = false, .require_literal_separator = true, .backslash_is_separator = true};
    EXPECT_TRUE(match("libs/*", "libs\\a", backslash));
    EXPECT_FALSE(match("libs/*", "libs\\a\\b", backslash));
    EXPECT_TRUE(match("libs\\*", "LIBS/a", backslash));
    EXPECT_TRUE(match("libs/**/x", "libs\\a\\b\\x", backslash));
    EXPECT_FALSE(match("libs/*", "libs\\a", kPathRules));
}

// A pattern that compile must reject, the character position the error must name, and the reason
// constant it must carry.
struct ErrorCase {
    const char* pattern;
    std::size_t position;
    std::string_view reason;
};

class GlobCompileError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(GlobCompileError, ReportsPositionAndReason) {
    const ErrorCase& c = GetParam();
    const CompileResult r = compile(c.pattern);
    ASSERT_FALSE(r.pattern.has_value()) << c.pattern;
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->position, c.position) << c.pattern;
    EXPECT_EQ(r.error->reason, c.reason) << c.pattern;
    // message() builds its text from the position and the reason in this fixed shape.
    EXPECT_EQ(r.error->message(),
              "Pattern syntax error near position " + std::to_string(c.position) + ": " + std::string(c.reason));
}

// Positions point at the offending character. In "***" it is the third star (2). In "a**" it is
// the first star of a "**" that follows a non-separator (1). In "[z-a]" it is the start of the
// reversed range (1). For an unclosed class it is the "[" itself.
INSTANTIATE_TEST_SUITE_P(
    Table, GlobCompileError,
    ::testing::Values(ErrorCase{"***", 2, kErrorWildcards}, ErrorCase{"a/****/b", 4, kErrorWildcards},
                      ErrorCase{"a**", 1, kErrorRecursiveWildcards}, ErrorCase{"a/**b", 4, kErrorRecursiveWildcards},
                      ErrorCase{"**b", 2, kErrorRecursiveWildcards}, ErrorCase{"[abc", 0, kErrorInvalidRange},
                      ErrorCase{"x[", 1, kErrorInvalidRange}, ErrorCase{"x[!", 1, kErrorInvalidRange},
                      ErrorCase{"[]", 0, kErrorInvalidRange}, ErrorCase{"[z-a]", 1, kErrorInvalidRange},
                      // positions count characters, not bytes
                      ErrorCase{"éé[", 2, kErrorInvalidRange}));

// literal_prefix returns the pattern text before the first wildcard or class.
// has_recursive_wildcard is true for "**" at either end of the pattern and false for a single
// star.
TEST(Glob, LiteralPrefixAndRecursiveFlag) {
    EXPECT_EQ(literal_prefix(*compile("packages/*/x").pattern), "packages/");
    EXPECT_EQ(literal_prefix(*compile("apps").pattern), "apps");
    // A class at the start leaves no literal prefix, even when the class has only one member.
    EXPECT_EQ(literal_prefix(*compile("[a]pps").pattern), "");
    EXPECT_EQ(literal_prefix(*compile("é/?").pattern), "é/");
    EXPECT_TRUE(has_recursive_wildcard(*compile("a/**").pattern));
    EXPECT_TRUE(has_recursive_wildcard(*compile("**/a").pattern));
    EXPECT_FALSE(has_recursive_wildcard(*compile("a/*").pattern));
}

// Bytes that are not valid UTF-8 count as one character each: "?" consumes one such byte, and
// literal bytes compare by value.
TEST(Glob, InvalidUtf8BytesStandForThemselves) {
    EXPECT_TRUE(match("a\xff", "a\xff"));
    EXPECT_TRUE(match("a?", "a\xff"));
    EXPECT_FALSE(match("a\xfe", "a\xff"));
    EXPECT_EQ(literal_prefix(*compile("\xff/x*").pattern), "\xff/x");
}

// Patterns that make a backtracking matcher explode finish at once here.
TEST(Glob, AdversarialPatternsStayLinear) {
    // Forty "*a" pieces and then "*b", against 20000 a's with and without a final b.
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "*a";
    pattern += "*b";
    const std::string path(20000, 'a');
    EXPECT_FALSE(match(pattern, path));
    EXPECT_TRUE(match(pattern, path + "b"));

    std::string recursive;
    for (int i = 0; i < 40; ++i) recursive += "**/a/";
    recursive += "b";
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "a/";
    EXPECT_FALSE(match(recursive, deep + "c"));
    EXPECT_TRUE(match(recursive, deep + "b"));

    // Each "?" takes exactly one character, so the pattern matches exactly 5000 characters and one
    // fewer fails.
    std::string questions(5000, '?');
    EXPECT_TRUE(match(questions, std::string(5000, 'x')));
    EXPECT_FALSE(match(questions, std::string(4999, 'x')));
}

// A plain backtracking matcher over the same tokens, used as an oracle on
// small random inputs.
bool reference(const std::vector<Token>& t, std::size_t i, const std::string& p, std::size_t j) {
    // Recurses over the token index i and the path index j, and succeeds only when both are used
    // up together.
    if (i == t.size()) return j == p.size();
    const Token& tok = t[i];
    // Only ASCII letters are folded, which is enough for the alphabets the random test uses.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    switch (tok.kind) {
        case Token::Kind::Char:
            return j < p.size() && lower(p[j]) == lower(char(tok.ch)) && reference(t, i + 1, p, j + 1);
        case Token::Kind::AnyChar:
            return j < p.size() && p[j] != '/' && reference(t, i + 1, p, j + 1);
        case Token::Kind::Class: {
            if (j >= p.size() || p[j] == '/') return false;
            bool hit = false;
            for (auto [lo, hi] : tok.ranges) {
                // A class hits if the byte, its lowercase or its uppercase falls in any range, so
                // "[ab]" matches "A". A negated class inverts the hit.
                const char up = (p[j] >= 'a' && p[j] <= 'z') ? char(p[j] - 32) : p[j];
                for (char c : {p[j], lower(p[j]), up}) hit = hit || (char32_t(c) >= lo && char32_t(c) <= hi);
            }
            return hit != tok.negated && reference(t, i + 1, p, j + 1);
        }
        case Token::Kind::AnySequence:
            // Tries each end position for the star, shortest first. It can match nothing, and it
            // stops at the end of the path or at "/".
            for (std::size_t k = j;; ++k) {
                if (reference(t, i + 1, p, k)) return true;
                if (k >= p.size() || p[k] == '/') return false;
            }
        // A trailing "**" accepts whatever is left of the path.
        case Token::Kind::AnyRecursiveTail:
            return true;
        case Token::Kind::AnyRecursiveSequence:
            // zero or more components, each ending with "/"
            if (reference(t, i + 1, p, j)) return true;
            // Otherwise it resumes just after each later "/", so each choice ends on a component
            // boundary.
            for (std::size_t k = j; k < p.size(); ++k) {
                if (p[k] == '/' && reference(t, i + 1, p, k + 1)) return true;
            }
            return false;
    }
    return false;
}

// A fixed seed makes the 3000 rounds repeatable. Patterns have up to five random pieces, and about
// one in five also gets a trailing "**", with a "/" in front unless the pattern is empty or
// already ends in "/".
TEST(Glob, AgreesWithBacktrackingReferenceOnRandomInputs) {
    std::mt19937 rng(12345);
    const std::string pattern_alphabet[] = {"a", "B", "/", "?", "*", "**/", "[ab]", "[!a]", "."};
    const char path_alphabet[] = {'a', 'b', 'A', '/', '.'};
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        const int parts = int(rng() % 6);
        for (int k = 0; k < parts; ++k) pattern += pattern_alphabet[rng() % std::size(pattern_alphabet)];
        if (rng() % 5 == 0) pattern += (pattern.empty() || pattern.back() == '/') ? "**" : "/**";
        const CompileResult r = compile(pattern);
        // Patterns that fail to compile are skipped, and the check below requires that more than
        // 1000 did compile.
        if (!r.pattern) continue;
        ++compiled;
        for (int q = 0; q < 8; ++q) {
            std::string path;
            const int len = int(rng() % 7);
            for (int k = 0; k < len; ++k) path += path_alphabet[rng() % std::size(path_alphabet)];
            // The oracle reads the same compiled tokens, so only the two matching methods are
            // compared.
            bool expected = reference(r.pattern->tokens, 0, path, 0);
            ASSERT_EQ(matches(*r.pattern, path, kPathRules), expected) << pattern << " vs " << path;
        }
    }
    EXPECT_GT(compiled, 1000);
}

}  // namespace
}  // namespace zorvan::glob
