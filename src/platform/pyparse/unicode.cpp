/*
 * Classifies Python identifier characters and decodes UTF-8 one code point at a time.
 * is_identifier walks the text with decode_utf8, tests the first code point against the start
 * class and each later one against the continue class, and is_dotted_identifier applies it to
 * every dot-separated part. ASCII is decided inline, and higher code points go through a binary
 * search over the range tables.
 */
#include "platform/pyparse/unicode.hpp"

#include <algorithm>

namespace zorvan::pyparse {
namespace detail {
extern const CodePointRange kXidStart[];
extern const std::size_t kXidStart_size;
extern const CodePointRange kXidContinue[];
extern const std::size_t kXidContinue_size;
}  // namespace detail

namespace {

// The ranges must be sorted by first and must not overlap. upper_bound finds the first range
// starting above cp, so the range before it is the only candidate. With [0x100,0x1FF] and
// [0x300,0x3FF], cp 0x250 picks the first range and fails because 0x250 > 0x1FF.
bool in_ranges(const CodePointRange* ranges, std::size_t n, std::uint32_t cp) {
    const CodePointRange* end = ranges + n;
    const CodePointRange* it =
        std::upper_bound(ranges, end, cp, [](std::uint32_t v, const CodePointRange& r) { return v < r.first; });
    // cp lies below the first of every range.
    if (it == ranges) return false;
    --it;
    return cp <= it->last;
}

bool ascii_alpha(std::uint32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }

}  // namespace

std::uint32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t* len) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = at(pos);
    *len = 1;
    if (b0 < 0x80) return b0;
    std::size_t need = 0;
    std::uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        need = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 3;
        cp = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    // Too few bytes remain for the sequence. For example, with need 1 at the last byte, pos + 1
    // equals the size.
    if (pos + need >= text.size()) return 0xFFFD;
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char b = at(pos + i);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    *len = need + 1;
    return cp;
}

bool is_identifier_start(std::uint32_t cp) {
    if (cp < 0x80) return cp == '_' || ascii_alpha(cp);
    return in_ranges(detail::kXidStart, detail::kXidStart_size, cp);
}

bool is_identifier_continue(std::uint32_t cp) {
    if (cp < 0x80) return cp == '_' || ascii_alpha(cp) || (cp >= '0' && cp <= '9');
    return in_ranges(detail::kXidContinue, detail::kXidContinue_size, cp);
}

bool is_identifier(std::string_view text) {
    if (text.empty()) return false;
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t len = 1;
        const std::uint32_t cp = decode_utf8(text, pos, &len);
        if (first ? !is_identifier_start(cp) : !is_identifier_continue(cp)) return false;
        first = false;
        pos += len;
    }
    return true;
}

bool is_dotted_identifier(std::string_view text) {
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        // An empty part fails is_identifier, so a leading, trailing or doubled dot fails, and so
        // does the empty text.
        if (!is_identifier(text.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace zorvan::pyparse
