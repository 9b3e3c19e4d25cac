// Small text helpers shared by the Python manifest readers: Unicode
// white space (the White_Space property) over UTF-8, line splitting and
// repository path joining. Bytes that are not valid UTF-8 are never white
// space and never break anything; they pass through unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::pytext {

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

// The directory joined with a name: the bare name for the root ("" or "."),
// else dir + "/" + name.
std::string join_dir(std::string_view dir, std::string_view name);

// The root ("") written as "." for result records; other paths unchanged.
std::string display_dir(std::string_view dir);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace zorvan::pytext
