/*
 * Unicode white space over UTF-8 bytes. whitespace_length_at recognises one white-space character
 * by its exact byte sequence, and the trim and split functions walk the text with it, stepping one
 * byte past anything that is not white space. The rest are line splitting and ASCII case helpers.
 */
#include "platform/text/text.hpp"

#include <algorithm>

namespace zorvan::text {

std::size_t whitespace_length_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // ASCII white space here is space and 0x09..0x0D, that is tab, LF, VT, FF and CR.
    if (b0 < 0x80) return (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d)) ? 1 : 0;
    // rest limits how far ahead bytes may be read, so a sequence cut off by the end of the text is
    // not white space.
    const std::size_t rest = s.size() - i;
    if (b0 == 0xc2 && rest >= 2) {
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        return (b1 == 0x85 || b1 == 0xa0) ? 2 : 0;  // U+0085, U+00A0
    }
    if (rest < 3) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if (b0 == 0xe1) return (b1 == 0x9a && b2 == 0x80) ? 3 : 0;  // U+1680
    if (b0 == 0xe3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
    if (b0 == 0xe2) {
        if (b1 == 0x80) {
            // U+2000..U+200A, U+2028, U+2029, U+202F
            if ((b2 >= 0x80 && b2 <= 0x8a) || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf) return 3;
            return 0;
        }
        if (b1 == 0x81 && b2 == 0x9f) return 3;  // U+205F
    }
    return 0;
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t w = whitespace_length_at(s, i);
        if (w == 0) break;
        i += w;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    // Forward walk keeping the end of the last non-white character, so that
    // multi-byte sequences are never split.
    std::size_t i = 0;
    std::size_t end = 0;
    while (i < s.size()) {
        const std::size_t w = whitespace_length_at(s, i);
        if (w == 0) {
            // A non-white byte advances one byte at a time. Continuation bytes (0x80..0xBF) never
            // equal a lead byte tested in whitespace_length_at, so no false match starts inside a
            // character. For example, "ab" followed by U+00A0 gives end 2.
            ++i;
            end = i;
        } else {
            i += w;
        }
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::vector<std::string_view> split_whitespace(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    // npos means no token is open.
    std::size_t start = std::string_view::npos;
    while (i < s.size()) {
        const std::size_t w = whitespace_length_at(s, i);
        if (w == 0) {
            if (start == std::string_view::npos) start = i;
            ++i;
        } else {
            // A white-space run closes the open token. A run with no token open adds nothing, so
            // no token is ever empty.
            if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
            start = std::string_view::npos;
            i += w;
        }
    }
    // Adds the last token when the text does not end in white space.
    if (start != std::string_view::npos) out.push_back(s.substr(start));
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    for_each_line(text, [&](std::string_view line) {
        out.push_back(line);
        // Always returning true makes for_each_line run to the end of the text.
        return true;
    });
    return out;
}

std::string ascii_lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool has_ascii_capital(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    // Folding only changes ASCII letters and keeps the length, so texts of different sizes can
    // never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace zorvan::text
