/*
 * Decodes UTF-8 to trim or find the white space Python's str.isspace() accepts, and handles
 * release numbers as digit strings so they compare without integer conversion.
 */
#include "platform/pep440/text.hpp"

#include <cstddef>
#include <cstdint>

#include "platform/text/utf8.hpp"

namespace zorvan::pep440::text {
namespace {

bool is_space_code_point(char32_t c) {
    // 0x1C..0x20 ends with the space itself.
    if (c <= 0x7F) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the code point at s[i]; advances i. nullopt on malformed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    const ::zorvan::text::Decoded d = ::zorvan::text::decode_utf8(s, i);
    if (!d.valid) return std::nullopt;
    // i moves only past a valid sequence.
    i += d.length;
    return d.code_point;
}

}  // namespace

std::optional<std::string_view> trim_space(std::string_view s) {
    // first stays s.size() until a non-space code point appears; an all-space text then yields an
    // empty view.
    std::size_t first = s.size();  // start of the first non-space code point
    std::size_t last = 0;          // end of the last non-space code point
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const auto cp = decode(s, i);
        // The whole text is decoded, so a bad byte between non-space characters still fails the
        // trim.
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
        // Malformed UTF-8 ends the scan with false.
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
    // Without leading zeros the longer string is larger ("10" > "9"); equal lengths compare
    // byte-wise, which for digits is numeric order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace zorvan::pep440::text
