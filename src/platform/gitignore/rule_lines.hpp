// The lines of an ignore file read for their rules: lines split at "\n" (a
// "\r" before it dropped), blank lines and "#" comments skipped, each rule
// ending at a NUL byte and losing its unescaped trailing spaces. Most lines
// of a long ignore file are plain names; they are told apart sixty-four
// bytes at a time, by bit masks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvan::gitignore {

struct RuleLine {
    std::string_view rule;    // a view into the text; never empty
    std::size_t number = 0;   // 1-based
    bool plain_name = false;  // no wildcard, no escape, no "/" but a last one
};

class RuleLines {
public:
    explicit RuleLines(std::string_view text);
    // The next rule, or false at the end of the text.
    bool next(RuleLine& out) {
        // Inline for the usual line of a long file: a name shorter than 64
        // bytes holding no byte that needs reading, found in the 64 bits
        // from its start of the two blocks at hand.
        const std::size_t from = at_;
        while (from - block_ >= 64 && block_ < text_.size()) advance();
        if (from - block_ < 64) {
            const auto offset = static_cast<unsigned>(from - block_);
            // (x << 1) << (63 - offset): x shifted by 64 - offset, or 0 for offset 0.
            const std::uint64_t newlines = (newlines_ >> offset) | ((next_newlines_ << 1) << (63 - offset));
            if (newlines != 0) {
                const int length = std::countr_zero(newlines);
                const std::uint64_t specials = ((specials_ >> offset) | ((next_specials_ << 1) << (63 - offset))) &
                                               ((std::uint64_t{1} << length) - 1);
                if (length > 0 && specials == 0 && text_[from] != '#') {
                    const std::size_t end = from + static_cast<std::size_t>(length);
                    at_ = end == text_.size() ? end : end + 1;
                    out = {text_.substr(from, end - from), ++number_, true};
                    return true;
                }
            }
        }
        return next_in_full(out);
    }

    // Whether every byte of the text is below 0x80, once next() returned
    // false (every byte read).
    bool ascii() const { return high_ == 0; }

private:
    // The next rule, every case read.
    bool next_in_full(RuleLine& out);
    // Reads the 64 bytes from `block` (a multiple of 64) into bit masks.
    void read_block(std::size_t block, std::uint64_t& newlines, std::uint64_t& specials);
    // Moves on to the next block.
    void advance();

    std::string_view text_;
    std::size_t at_ = 0;      // where the next line starts
    std::size_t number_ = 0;  // lines read so far
    // The block of the text at hand and the one after it, one bit a byte:
    // their "\n" bytes (and the text's end, if inside them), and the bytes
    // that send a line to the full reading (every byte no plain name holds
    // but last, and a few more). Lines are found a block at a time, not a
    // byte at a time.
    std::size_t block_ = 0;
    std::uint64_t newlines_ = 0;
    std::uint64_t specials_ = 0;
    std::uint64_t next_newlines_ = 0;
    std::uint64_t next_specials_ = 0;
    unsigned high_ = 0;  // the high bits of the bytes read, or-ed
};

// Number of lines of a text (a last line without "\n" counted): a bound on
// its rules.
std::size_t line_count(std::string_view text);

}  // namespace zorvan::gitignore
