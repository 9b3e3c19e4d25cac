// Shell-style glob patterns: "?", "*", "**" as a whole path component,
// "[...]" and "[!...]" classes with ranges. A pattern is compiled once and
// matched against many paths; matching options are chosen per use.
//
// Syntax (positions in compile errors count characters, i.e. code points):
//   ?        one character
//   *        any run of characters (possibly empty)
//   **       a whole path component only ("**/" at the start or after "/",
//            or a trailing "/**" or a lone "**"); anywhere else it is the
//            compile error "recursive wildcards must form a single path
//            component"; three or more "*" in a row are the error
//            "wildcards are either regular `*` or recursive `**`"
//   [abc] [a-z] [!a-z]
//            one character from (or, with "!", not from) a set of
//            characters and inclusive ranges; the first character after
//            "[" or "[!" is always a member, so "[]]" and "[!]]" name "]";
//            an unclosed class or a reversed range ("[z-a]") is the error
//            "invalid range pattern"
// There is no escape character: "[*]" matches a literal "*".
//
// Semantics of "**":
//   "**/"  matches zero or more whole components, each with its "/":
//          "a/**/b" matches a/b, a/x/b, a/x/y/b; "**/b" matches b and x/b.
//   "/**"  at the end matches everything below: "a/**" matches a/x and
//          a/x/y but not a itself. A lone "**" matches any path.
//
// Matching is a simulation of the pattern's automaton over the path, one
// pass over the path with a set of live pattern positions, so its cost is
// bounded by len(path) * len(pattern) whatever the pattern
// ("*a*a*a*a*b" included); it never backtracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::glob {

struct MatchOptions {
    // ASCII letters compare without regard to case when false.
    bool case_sensitive = true;
    // "*", "?" and classes never match "/" when true.
    bool require_literal_separator = false;
    // A "." at the start of a path component must be matched literally when true.
    bool require_literal_leading_dot = false;
    // A "\" in the path or among the pattern's literal characters counts as
    // "/" when true (for patterns written on systems with "\" separators).
    bool backslash_is_separator = false;
};

inline constexpr std::string_view kErrorWildcards = "wildcards are either regular `*` or recursive `**`";
inline constexpr std::string_view kErrorRecursiveWildcards = "recursive wildcards must form a single path component";
inline constexpr std::string_view kErrorInvalidRange = "invalid range pattern";

struct CompileError {
    std::size_t position = 0;  // character position in the pattern
    std::string reason;        // e.g. "invalid range pattern"
    // "Pattern syntax error near position {}: {}"
    std::string message() const;
};

// One element of a compiled pattern.
struct Token {
    enum class Kind : std::uint8_t {
        Char,                  // one literal character
        AnyChar,               // "?"
        AnySequence,           // "*"
        AnyRecursiveSequence,  // "**/": zero or more whole components with their "/"
        AnyRecursiveTail,      // a trailing "**": any rest of the path
        Class,                 // "[...]" or "[!...]"
    };
    Kind kind = Kind::Char;
    char32_t ch = 0;
    bool negated = false;
    // Class members as inclusive code-point ranges.
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool operator==(const Token&) const = default;
};

struct Pattern {
    std::string text;
    std::vector<Token> tokens;
    bool operator==(const Pattern&) const = default;
};

struct CompileResult {
    std::optional<Pattern> pattern;
    std::optional<CompileError> error;
};

CompileResult compile(std::string_view text);

// Whole-string match of path against the pattern. Runs in time bounded by a
// small multiple of len(path) * len(pattern); never backtracks exponentially.
bool matches(const Pattern& pattern, std::string_view path, const MatchOptions& options);

// The literal text the pattern starts with (its characters before the first
// wildcard or class), as UTF-8. Every path the pattern matches starts with
// it, up to the options' case folding and "\" treatment.
std::string literal_prefix(const Pattern& pattern);

// Whether the pattern contains "**" in any form.
bool has_recursive_wildcard(const Pattern& pattern);

}  // namespace zorvan::glob
