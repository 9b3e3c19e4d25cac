/*
 * Compiles shell-style glob patterns into tokens over code points and matches paths against them.
 * compile decodes the pattern first, so error positions and class ranges count characters rather
 * than bytes. matches decodes the path the same way and picks one of three paths: a plain
 * comparison when every token is literal, a check for "*" followed by literals, and otherwise a
 * one-pass simulation over live token positions. literal_prefix re-encodes the leading literals,
 * giving raw-byte values back as their original bytes.
 */
#include "platform/glob/glob.hpp"

#include <algorithm>

#include "platform/text/utf8.hpp"

namespace zorvan::glob {
namespace {

// A byte that does not start a well-formed UTF-8 sequence stands for itself,
// as a value above the Unicode range so that it equals no code point.
constexpr char32_t kRawByteBase = 0x110000;

// Decodes the code point at s[i] and advances i. Ill-formed sequences yield
// one raw byte at a time.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const text::Decoded d = text::decode_utf8(s, i);
    i += d.length;
    return d.valid ? d.code_point : kRawByteBase + d.code_point;
}

std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
    return out;
}

// Reverses next_code_point's mapping: a raw-byte value is written back as its single byte, and
// anything else is encoded as UTF-8.
void append_utf8(std::string& out, char32_t cp) {
    if (cp >= kRawByteBase) {
        out.push_back(static_cast<char>(cp - kRawByteBase));
    } else {
        text::append_utf8(out, cp);
    }
}

// Only ASCII letters change; every other value, raw-byte values included, is returned as is.
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
char32_t ascii_upper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// A result with only `error` set, so `pattern` stays empty.
CompileResult fail(std::size_t position, std::string_view reason) {
    CompileResult r;
    r.error = CompileError{position, std::string(reason)};
    return r;
}

// A linear scan over the class's inclusive ranges; a single member is stored as a range with equal
// ends.
bool in_ranges(const Token& t, char32_t c) {
    for (const auto& [lo, hi] : t.ranges) {
        if (c >= lo && c <= hi) return true;
    }
    return false;
}

}  // namespace

std::string CompileError::message() const {
    return "Pattern syntax error near position " + std::to_string(position) + ": " + reason;
}

CompileResult compile(std::string_view text) {
    const std::vector<char32_t> chars = decode(text);
    const std::size_t n = chars.size();
    Pattern pattern;
    pattern.text = std::string(text);
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = chars[i];
        if (c == '?') {
            pattern.tokens.push_back(Token{.kind = Token::Kind::AnyChar});
            ++i;
        } else if (c == '*') {
            const std::size_t start = i;
            while (i < n && chars[i] == '*') ++i;
            const std::size_t count = i - start;
            // Three or more stars fail at the third one: for "a***" the error position is 3.
            if (count > 2) return fail(start + 2, kErrorWildcards);
            if (count == 1) {
                pattern.tokens.push_back(Token{.kind = Token::Kind::AnySequence});
                continue;
            }
            // A "**" must start the pattern or follow "/"; "a**" fails at 1, where its run begins.
            if (start > 0 && chars[start - 1] != '/') return fail(start, kErrorRecursiveWildcards);
            if (i == n) {
                pattern.tokens.push_back(Token{.kind = Token::Kind::AnyRecursiveTail});
            } else if (chars[i] == '/') {
                ++i;  // the "/" belongs to the recursive token
                pattern.tokens.push_back(Token{.kind = Token::Kind::AnyRecursiveSequence});
            } else {
                return fail(i, kErrorRecursiveWildcards);
            }
        } else if (c == '[') {
            Token t{.kind = Token::Kind::Class};
            std::size_t j = i + 1;
            // Only "!" negates here; "^" is an ordinary member.
            if (j < n && chars[j] == '!') {
                t.negated = true;
                ++j;
            }
            // The first member may be "]"; the class closes at the next "]".
            if (j >= n) return fail(i, kErrorInvalidRange);
            std::size_t close = j + 1;
            while (close < n && chars[close] != ']') ++close;
            if (close >= n) return fail(i, kErrorInvalidRange);
            for (std::size_t k = j; k < close;) {
                // A "-" forms a range only with a member on each side inside the class: in
                // "[a-c-e]" a to c is one range and "-" and "e" are single members; "[a-]" holds
                // "a" and "-".
                if (k + 2 < close && chars[k + 1] == '-') {
                    // Ranges compare code points, so "[z-a]" fails at the position of its "z".
                    if (chars[k] > chars[k + 2]) return fail(k, kErrorInvalidRange);
                    t.ranges.emplace_back(chars[k], chars[k + 2]);
                    k += 3;
                } else {
                    t.ranges.emplace_back(chars[k], chars[k]);
                    ++k;
                }
            }
            pattern.tokens.push_back(std::move(t));
            i = close + 1;
        } else {
            pattern.tokens.push_back(Token{.kind = Token::Kind::Char, .ch = c});
            ++i;
        }
    }
    CompileResult r;
    r.pattern = std::move(pattern);
    return r;
}

bool matches(const Pattern& pattern, std::string_view path, const MatchOptions& options) {
    const auto& tokens = pattern.tokens;
    const std::size_t t_count = tokens.size();
    // With the option on, a "\" in path or pattern reads as "/", so the literal, separator and
    // leading-dot tests below all see "/".
    const auto fold_separator = [&](char32_t c) { return (options.backslash_is_separator && c == '\\') ? U'/' : c; };
    // Case folding covers ASCII letters only; other characters must be equal.
    const auto same = [&](char32_t a, char32_t b) {
        if (a == b) return true;
        return !options.case_sensitive && ascii_lower(a) == ascii_lower(b);
    };

    // Literal patterns compare character by character.
    if (std::all_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Token::Kind::Char; })) {
        std::size_t pos = 0;
        for (const Token& t : tokens) {
            // Each token consumes one code point; running out of path first, or having path left
            // at the end, fails.
            if (pos >= path.size() || !same(fold_separator(next_code_point(path, pos)), fold_separator(t.ch))) {
                return false;
            }
        }
        return pos == path.size();
    }

    // "*" followed by literal characters only, the usual script pattern
    // ("*.py"): the literals must match the path's last code points, and
    // "*" must be able to consume every code point before them. This is the
    // simulation below reduced to its only two live states, without a pass
    // per token and without the allocation.
    if (t_count >= 1 && tokens[0].kind == Token::Kind::AnySequence &&
        std::all_of(tokens.begin() + 1, tokens.end(), [](const Token& t) { return t.kind == Token::Kind::Char; })) {
        const std::size_t literals = t_count - 1;
        std::size_t code_points = 0;
        // This first pass counts code points so that the literal tail can be aligned with the end
        // of the path.
        for (std::size_t pos = 0; pos < path.size(); ++code_points) next_code_point(path, pos);
        if (code_points < literals) return false;
        // The star takes exactly the first star_end code points: for "*.py" on "a.py" there are 4
        // code points and 3 literals, so "a" goes to the star and ".py" is compared with tokens 1
        // to 3.
        const std::size_t star_end = code_points - literals;
        char32_t prev = '/';
        std::size_t index = 0;
        for (std::size_t pos = 0; pos < path.size(); ++index) {
            const char32_t c = fold_separator(next_code_point(path, pos));
            if (index < star_end) {
                if (options.require_literal_separator && c == '/') return false;
                // prev starts as "/", so a "." at the very start is a leading dot; for "*.py" on
                // ".py" star_end is 0, so the dot is matched by a literal and passes.
                if (options.require_literal_leading_dot && c == '.' && prev == '/') return false;
            } else if (!same(c, fold_separator(tokens[1 + index - star_end].ch))) {
                return false;
            }
            prev = c;
        }
        return true;
    }

    // at[i]: the text read so far can be followed by tokens[i..];
    // inside[i]: tokens[i] is "**/" and the text read so far ends inside one
    // of the components it swallows. One allocation holds both generations.
    const std::size_t width = t_count + 1;
    std::vector<unsigned char> buffer(4 * width, 0);
    unsigned char* at = buffer.data();
    unsigned char* inside = at + width;
    unsigned char* next_at = inside + width;
    unsigned char* next_inside = next_at + width;

    // A "*" or either "**" form may match nothing, so a live position i also makes i + 1 live.
    // These edges point forward, so one ascending pass is enough.
    const auto close = [&](unsigned char* live) {
        for (std::size_t i = 0; i < t_count; ++i) {
            if (!live[i]) continue;
            const auto k = tokens[i].kind;
            if (k == Token::Kind::AnySequence || k == Token::Kind::AnyRecursiveSequence ||
                k == Token::Kind::AnyRecursiveTail) {
                live[i + 1] = 1;
            }
        }
    };
    // Tests the character, and without case sensitivity also its other ASCII case: for "[a-z]" and
    // "Q" the lowered "q" hits. Comparing hit with negated inverts the answer for "[!...]".
    const auto class_has = [&](const Token& t, char32_t c) {
        bool hit = in_ranges(t, c);
        if (!hit && !options.case_sensitive) {
            const char32_t lo = ascii_lower(c), up = ascii_upper(c);
            hit = (lo != c && in_ranges(t, lo)) || (up != c && in_ranges(t, up));
        }
        return hit != t.negated;
    };

    at[0] = 1;
    close(at);
    char32_t prev = '/';  // the start of the path is a component start
    for (std::size_t pos = 0; pos < path.size();) {
        const char32_t c = fold_separator(next_code_point(path, pos));
        const bool separator = c == '/';
        const bool leading_dot = c == '.' && prev == '/';
        // wild_ok gates "?", "*" and classes: with require_literal_separator they skip "/", and
        // with require_literal_leading_dot they skip a "." that starts a component. recursive_ok
        // applies only the dot rule, so "**" forms still cross "/".
        const bool wild_ok =
            !(options.require_literal_separator && separator) && !(options.require_literal_leading_dot && leading_dot);
        const bool recursive_ok = !(options.require_literal_leading_dot && leading_dot);
        std::fill(next_at, next_at + width, 0);
        std::fill(next_inside, next_inside + width, 0);
        bool any = false;
        for (std::size_t i = 0; i < t_count; ++i) {
            const Token& t = tokens[i];
            if (at[i]) {
                switch (t.kind) {
                    case Token::Kind::Char:
                        if (same(c, fold_separator(t.ch))) next_at[i + 1] = 1, any = true;
                        break;
                    case Token::Kind::AnyChar:
                        if (wild_ok) next_at[i + 1] = 1, any = true;
                        break;
                    case Token::Kind::Class:
                        if (wild_ok && class_has(t, c)) next_at[i + 1] = 1, any = true;
                        break;
                    case Token::Kind::AnySequence:
                        if (wild_ok) next_at[i] = 1, any = true;
                        break;
                    case Token::Kind::AnyRecursiveTail:
                        if (recursive_ok) next_at[i] = 1, any = true;
                        break;
                    case Token::Kind::AnyRecursiveSequence:
                        // At a component boundary a "/" keeps the token at i, and any other
                        // allowed character starts a component that inside[i] follows up to its
                        // next "/".
                        if (separator) {
                            next_at[i] = 1, any = true;
                        } else if (recursive_ok) {
                            next_inside[i] = 1, any = true;
                        }
                        break;
                }
            }
            if (inside[i]) {
                // Only "**/" tokens are ever inside a component.
                if (separator) {
                    next_at[i] = 1;
                } else {
                    next_inside[i] = 1;
                }
                any = true;
            }
        }
        // No position is live in either array, so no match is possible and the rest of the path is
        // not read.
        if (!any) return false;
        close(next_at);
        // Swapping the pointers reuses the four slices of one buffer; the next arrays are cleared
        // at the top of each step.
        std::swap(at, next_at);
        std::swap(inside, next_inside);
        prev = c;
    }
    return at[t_count] != 0;
}

// Stops at the first token that is not a literal character; append_utf8 turns raw-byte values back
// into their original bytes.
std::string literal_prefix(const Pattern& pattern) {
    std::string out;
    for (const Token& t : pattern.tokens) {
        if (t.kind != Token::Kind::Char) break;
        append_utf8(out, t.ch);
    }
    return out;
}

bool has_recursive_wildcard(const Pattern& pattern) {
    return std::any_of(pattern.tokens.begin(), pattern.tokens.end(), [](const Token& t) {
        return t.kind == Token::Kind::AnyRecursiveSequence || t.kind == Token::Kind::AnyRecursiveTail;
    });
}

}  // namespace zorvan::glob
