// Git's wildcard patterns for ignore rules, matched byte by byte:
// "?" one byte, "*" any run of bytes, "[...]" / "[!...]" / "[^...]" a set of
// bytes with ranges and "[:name:]" classes, "\" escapes the next byte, and
// "**" as a whole path component matches any number of components. None of
// "?", "*" or a set ever matches "/".
//
// A pattern compiles into a small automaton that is run as a state set over
// the text, so a match costs at most len(text) * len(pattern) steps whatever
// the pattern; nothing backtracks.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::gitignore {

struct Wildmatch {
    // One automaton node at position i:
    //   Step: consumes one byte of `set` and moves to i + 1;
    //   Loop: consumes any number of bytes of `set`, then moves to i + 1;
    //   Jump: moves to i + 1 or to `target` without consuming anything.
    enum class Op : std::uint8_t { Step, Loop, Jump };
    struct Node {
        Op op = Op::Step;
        std::uint32_t target = 0;
        std::bitset<256> set;
    };
    // Cheap forms recognised when compiling.
    enum class Shape : std::uint8_t {
        Literal,     // `literal` only
        Suffix,      // "*" then `literal`: a text without "/" ending in it
        AnyNoSlash,  // "*" alone: any text without "/"
        Any,         // "**" alone: any text
        General,
    };
    Shape shape = Shape::General;
    std::string literal;
    std::vector<Node> nodes;  // empty for a pattern without wildcards or escapes (a Literal)
    // Quick rejection: the bytes a non-empty matching text can end with
    // (all of them when the pattern ends in a wildcard run) and the
    // least length of a matching text.
    std::bitset<256> last_bytes;
    std::size_t min_length = 0;

    bool may_match(std::string_view text) const {
        if (text.size() < min_length) return false;
        return text.empty() || last_bytes.test(static_cast<unsigned char>(text.back()));
    }
};

struct WildmatchCompiled {
    bool ok = false;
    Wildmatch pattern;
    std::string error;  // reason, when !ok
};

// Compiles a pattern as git reads it. A "**" counts as a whole component
// when it stands at the start of `pattern` or after a "/", and before a "/"
// or the end. Malformed patterns (an unclosed set, an unknown "[:name:]"
// class, a trailing "\") never match anything in git; they are reported.
WildmatchCompiled compile_wildmatch(std::string_view pattern);

bool wildmatch(const Wildmatch& pattern, std::string_view text);

}  // namespace zorvan::gitignore
