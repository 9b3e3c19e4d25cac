#include "platform/pep440/text.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvan::pep440::text {
namespace {

bool is_space_code_point(char32_t c) {
    if (c <= 0x7F) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the code point at s[i]; advances i. nullopt on malformed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return std::nullopt;
    if (s.size() - i < len) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += len;
    return cp;
}

}  // namespace

std::optional<std::string_view> trim_space(std::string_view s) {
    std::size_t first = s.size();  // start of the first non-space code point
    std::size_t last = 0;          // end of the last non-space code point
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const auto cp = decode(s, i);
        if (!cp) return std::nullopt;
        if (!is_space_code_point(*cp)) {
            if (first == s.size()) first = start;
            last = i;
        }
    }
    if (first == s.size()) return s.substr(0, 0);
    return s.substr(first, last - first);
}

bool contains_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto cp = decode(s, i);
        if (!cp) return false;
        if (is_space_code_point(*cp)) return true;
    }
    return false;
}

std::string strip_zeros(std::string_view digits) {
    std::size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    return std::string(digits.substr(i));
}

int compare_digits(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

}  // namespace zorvan::pep440::text
