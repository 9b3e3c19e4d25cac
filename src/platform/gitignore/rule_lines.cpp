#include "platform/gitignore/rule_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

#if defined(__SSE2__)
namespace {

// The "\n" bytes of sixteen bytes, and the bytes that send a line to the
// full reading: those up to " " (control bytes, NUL, "\r" and the space
// itself), "*", "/", "?" and "[" to "\" -- more than the bytes a plain name
// cannot hold, which only sends a rare line the long way.
struct Masks16 {
    unsigned newlines = 0;
    unsigned specials = 0;
    unsigned high = 0;  // bytes from 0x80 on
};

inline Masks16 masks_of(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i from_bracket = _mm_sub_epi8(bytes, _mm_set1_epi8('['));
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes),
                     _mm_cmpeq_epi8(_mm_min_epu8(from_bracket, _mm_set1_epi8(1)), from_bracket)),
        _mm_or_si128(
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('?')))));
    return {static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))),
            static_cast<unsigned>(_mm_movemask_epi8(special)), static_cast<unsigned>(_mm_movemask_epi8(bytes))};
}

}  // namespace
#endif

void RuleLines::read_block(std::size_t block, std::uint64_t& newlines, std::uint64_t& specials) {
    const std::size_t size = text_.size();
    if (block >= size) {
        // Past the text: the line end of a text whose size is a multiple
        // of 64 bytes, or nothing.
        newlines = block == size ? 1 : 0;
        specials = 0;
        return;
    }
    const char* const at = text_.data() + block;
#if defined(__SSE2__)
    if (block + 64 <= size) {
        const Masks16 a = masks_of(at), b = masks_of(at + 16), c = masks_of(at + 32), d = masks_of(at + 48);
        newlines = std::uint64_t{a.newlines} | std::uint64_t{b.newlines} << 16 | std::uint64_t{c.newlines} << 32 |
                   std::uint64_t{d.newlines} << 48;
        specials = std::uint64_t{a.specials} | std::uint64_t{b.specials} << 16 | std::uint64_t{c.specials} << 32 |
                   std::uint64_t{d.specials} << 48;
        high_ |= a.high | b.high | c.high | d.high;
        return;
    }
#endif
    // The text's last block, a byte at a time; its end ends its last line
    // as a "\n" would.
    newlines = specials = 0;
    const std::size_t count = std::min<std::size_t>(64, size - block);
    for (std::size_t k = 0; k < count; ++k) {
        if (at[k] == '\n') newlines |= std::uint64_t{1} << k;
        if (not_plain(at[k])) specials |= std::uint64_t{1} << k;
        high_ |= static_cast<unsigned char>(at[k]) & 0x80u;
    }
    if (count < 64) newlines |= std::uint64_t{1} << count;
}

void RuleLines::advance() {
    block_ += 64;
    newlines_ = next_newlines_;
    specials_ = next_specials_;
    read_block(block_ + 64, next_newlines_, next_specials_);
}

RuleLines::RuleLines(std::string_view text) : text_(text) {
    read_block(0, newlines_, specials_);
    read_block(64, next_newlines_, next_specials_);
}

bool RuleLines::next_in_full(RuleLine& out) {
    while (at_ < text_.size()) {
        const std::size_t from = at_;
        // Where the line ends, and the first byte from its start on that no
        // plain name holds before its end: in the block holding its start
        // for most lines, in the blocks after it for the rest.
        while (from - block_ >= 64) advance();
        // Bits count from `from_block`: the line's start, then the block
        // holding its end when it goes on past the block at hand.
        std::size_t from_block = from;
        std::uint64_t newlines = newlines_ >> (from - block_);
        std::uint64_t specials = specials_ >> (from - block_);
        std::size_t first_special = kNone;
        const auto note_specials = [&](std::uint64_t bits, std::size_t base) {
            if (first_special == kNone && bits != 0)
                first_special = base + static_cast<std::size_t>(std::countr_zero(bits));
        };
        if (newlines == 0) {
            note_specials(specials, from);
            // The block holding the text's end has a line end: the loop stops.
            for (advance(); newlines_ == 0; advance()) note_specials(specials_, block_);
            newlines = newlines_;
            specials = specials_;
            from_block = block_;
        }
        const int at = std::countr_zero(newlines);
        const std::size_t end = from_block + static_cast<std::size_t>(at);
        note_specials(specials & ((std::uint64_t{1} << at) - 1), from_block);
        at_ = end == text_.size() ? end : end + 1;
        ++number_;
        std::string_view line = text_.substr(from, end - from);
        if (line.empty()) continue;
        // Plain when nothing but its last byte needs reading, and that one
        // is a "/", a "\r" or a byte of a name.
        const bool plain = (first_special == kNone || first_special + 1 >= end) && !not_plain_last(line.back());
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
