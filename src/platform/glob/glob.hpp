// Shell-style glob patterns: "?", "*", "**" as a whole path component,
// "[...]" and "[!...]" classes with ranges. A pattern is compiled once and
// matched against many paths; matching options are chosen per use.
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
};

struct CompileError {
    std::size_t position = 0;  // character position in the pattern
    std::string reason;        // e.g. "invalid range pattern"
    // "Pattern syntax error near position {}: {}"
    std::string message() const;
};

// One element of a compiled pattern.
struct Token {
    enum class Kind : std::uint8_t { Char, AnyChar, AnySequence, AnyRecursiveSequence, Class };
    Kind kind = Kind::Char;
    char32_t ch = 0;
    bool negated = false;
    // Class members as inclusive code-point ranges.
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

struct Pattern {
    std::string text;
    std::vector<Token> tokens;
};

struct CompileResult {
    std::optional<Pattern> pattern;
    std::optional<CompileError> error;
};

CompileResult compile(std::string_view text);

// Whole-string match of path against the pattern. Runs in time bounded by a
// small multiple of len(path) * len(pattern); never backtracks exponentially.
bool matches(const Pattern& pattern, std::string_view path, const MatchOptions& options);

}  // namespace zorvan::glob
