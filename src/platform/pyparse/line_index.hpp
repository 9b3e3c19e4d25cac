// Maps byte offsets of a source text to 1-based lines and 1-based code point
// columns. Lines end at "\n", "\r\n" or a lone "\r". A UTF-8 byte order mark
// at the very start of the text is not counted in the columns of line 1.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvan::pyparse {

struct LinePosition {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    bool operator==(const LinePosition&) const = default;
};

class LineIndex {
public:
    explicit LineIndex(std::string_view text);

    // Position of the byte offset; offsets past the end map to the end of the
    // text. An offset inside a multi-byte character counts the characters
    // that start before it.
    LinePosition position(std::size_t offset) const;
    std::size_t line_count() const { return line_starts_.size(); }

private:
    std::string_view text_;
    std::vector<std::uint32_t> line_starts_;  // ascending byte offsets
    bool has_bom_ = false;
};

}  // namespace zorvan::pyparse
