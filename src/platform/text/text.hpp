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

// Whether s holds an ASCII capital letter.
bool has_ascii_capital(std::string_view s);

// The words of a space-separated list, in order, empty words skipped:
// a view over the list, iterated without allocating.
class Words {
public:
    struct End {};
    class Iterator {
    public:
        explicit constexpr Iterator(std::string_view rest) : rest_(rest) { advance(); }
        constexpr std::string_view operator*() const { return word_; }
        constexpr Iterator& operator++() {
            advance();
            return *this;
        }
        constexpr bool operator==(End) const { return word_.empty(); }

    private:
        constexpr void advance() {
            while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
            const std::size_t space = rest_.find(' ');
            word_ = rest_.substr(0, space);
            rest_.remove_prefix(word_.size());
        }
        std::string_view rest_;
        std::string_view word_;
    };
    explicit constexpr Words(std::string_view list) : list_(list) {}
    constexpr Iterator begin() const { return Iterator(list_); }
    constexpr End end() const { return {}; }

private:
    std::string_view list_;
};

// Whether word is one of the words of a space-separated list.
constexpr bool has_word(std::string_view list, std::string_view word) {
    for (const std::string_view w : Words(list)) {
        if (w == word) return true;
    }
    return false;
}

}  // namespace zorvan::text
