// The text kit: Unicode white space (the White_Space property) over UTF-8,
// line splitting, and the ASCII helpers (case folding, ASCII white space).
// Bytes that are not valid UTF-8 are never white space and never break
// anything; they pass through unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::text {

// Byte length of the white-space character starting at s[i], or 0.
std::size_t whitespace_length_at(std::string_view s, std::size_t i);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Splits at runs of white space; no empty tokens.
std::vector<std::string_view> split_whitespace(std::string_view s);

// Calls f(line) for each line (LF separated, one CR before the LF removed)
// until f returns false; lines are taken one at a time so that stopping
// early costs nothing for the rest of the text. A final LF does not start
// another (empty) line.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        const bool last = nl == std::string_view::npos;
        if (last) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(line)) return;
        start = nl + 1;
    }
}

// Lines separated by LF, one CR before each LF removed. A final LF does not
// start another (empty) line; the empty text has no line.
std::vector<std::string_view> split_lines(std::string_view text);

// ASCII white space: space, \t, \n, \v, \f, \r.
constexpr bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text without leading and trailing ASCII white space.
constexpr std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lowered(std::string_view s);

// Equality with ASCII letters compared without regard to case.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace zorvan::text
