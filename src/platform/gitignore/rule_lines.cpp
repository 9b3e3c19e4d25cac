#include "platform/gitignore/rule_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvan::gitignore {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// What a byte of a rule line means to its reading.
enum class ByteRole : unsigned char { Other, Space, Escape, End, Wildcard, Slash, Return };

constexpr std::array<ByteRole, 256> kByteRoles = [] {
    std::array<ByteRole, 256> roles{};
    roles[' '] = ByteRole::Space;
    roles['\\'] = ByteRole::Escape;
    roles[0] = ByteRole::End;
    roles['*'] = roles['?'] = roles['['] = ByteRole::Wildcard;
    roles['/'] = ByteRole::Slash;
    roles['\r'] = ByteRole::Return;
    return roles;
}();

// A byte a plain name holds nowhere but last ("/" of a directory rule, "\r"
// of a CRLF line end), or nowhere at all.
bool not_plain(char c) { return kByteRoles[static_cast<unsigned char>(c)] != ByteRole::Other; }
bool not_plain_last(char c) {
    const ByteRole role = kByteRoles[static_cast<unsigned char>(c)];
    return role != ByteRole::Other && role != ByteRole::Slash && role != ByteRole::Return;
}

// Where the line starting at `from` ends (its "\n" or the text's end), and
// the first byte from there on that no plain name holds before its end.
struct LineEnd {
    std::size_t end = kNone;
    std::size_t first_special = kNone;
};

LineEnd find_line_end(std::string_view text, std::size_t from) {
    LineEnd out;
    std::size_t i = from;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(is(' '), is('\\')), _mm_or_si128(is('\0'), is('*'))),
                         _mm_or_si128(_mm_or_si128(is('?'), is('[')), _mm_or_si128(is('/'), is('\r'))));
        const auto specials = static_cast<unsigned>(_mm_movemask_epi8(special));
        const auto newlines = static_cast<unsigned>(_mm_movemask_epi8(is('\n')));
        if (out.first_special == kNone && specials != 0) {
            out.first_special = i + static_cast<std::size_t>(__builtin_ctz(specials));
        }
        if (newlines != 0) {
            out.end = i + static_cast<std::size_t>(__builtin_ctz(newlines));
            return out;
        }
    }
#endif
    for (; i < text.size(); ++i) {
        if (text[i] == '\n') break;
        if (out.first_special == kNone && not_plain(text[i])) out.first_special = i;
    }
    out.end = i;
    return out;
}

// The rule a line holds when it may not be a plain name: the line up to a
// NUL byte (the rule ends there, as git reads it), without trailing spaces
// unless escaped by "\" (a line ending in a lone "\" is left as it is).
// `plain_name` tells whether it is one after all.
std::string_view rule_text(std::string_view line, bool& plain_name) {
    std::size_t first_space = kNone;
    std::size_t slashes = 0;
    bool special = false;
    std::size_t end = line.size();
    for (std::size_t i = 0; i < end; ++i) {
        const ByteRole role = kByteRoles[static_cast<unsigned char>(line[i])];
        if (role == ByteRole::Other || role == ByteRole::Return) {
            first_space = kNone;
            continue;
        }
        switch (role) {
            case ByteRole::Space:
                if (first_space == kNone) first_space = i;
                continue;
            case ByteRole::Escape:
                special = true;
                ++i;
                if (i >= end || line[i] == '\0') {
                    plain_name = false;
                    return line.substr(0, i);
                }
                break;
            case ByteRole::End:
                end = i;
                continue;
            case ByteRole::Wildcard:
                special = true;
                break;
            case ByteRole::Slash:
                ++slashes;
                break;
            case ByteRole::Other:
            case ByteRole::Return:
                break;
        }
        first_space = kNone;
    }
    const std::string_view rule = line.substr(0, std::min(end, first_space));
    plain_name = !special && (slashes == 0 || (slashes == 1 && !rule.empty() && rule.back() == '/'));
    return rule;
}

}  // namespace

bool RuleLines::next(RuleLine& out) {
    while (at_ < text_.size()) {
        const std::size_t from = at_;
        const LineEnd found = find_line_end(text_, from);
        at_ = found.end == text_.size() ? found.end : found.end + 1;
        ++number_;
        std::string_view line = text_.substr(from, found.end - from);
        if (line.empty()) continue;
        // Plain when nothing but its last byte needs reading, and that one
        // is a "/", a "\r" or a byte of a name.
        const bool plain =
            (found.first_special == kNone || found.first_special + 1 >= found.end) && !not_plain_last(line.back());
        if (line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (plain) {
            out = {line, number_, true};
            return true;
        }
        bool plain_name = false;
        line = rule_text(line, plain_name);
        if (line.empty()) continue;
        out = {line, number_, plain_name};
        return true;
    }
    return false;
}

std::size_t line_count(std::string_view text) {
    std::size_t lines = 1;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each "\n" adds one to its byte's counter,
    // summed before any counter can pass 255.
    const __m128i newline = _mm_set1_epi8('\n');
    const std::size_t blocks_end = text.size() - text.size() % 16;
    while (i < blocks_end) {
        const std::size_t stop = std::min(blocks_end, i + 255 * 16);
        __m128i counts = _mm_setzero_si128();
        for (; i < stop; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, newline));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        lines += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < text.size(); ++i) lines += text[i] == '\n' ? 1 : 0;
    return lines;
}

}  // namespace zorvan::gitignore
