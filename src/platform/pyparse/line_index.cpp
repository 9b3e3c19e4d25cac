/*
 * Builds a table of line start offsets in one pass and answers offset queries against it. The
 * constructor records the byte after each "\n", "\r\n" pair or lone "\r" and notes a leading UTF-8
 * byte order mark. position() then binary-searches the table for the line and counts code points
 * from that line's start, reading the stored text view, which must outlive the index.
 */
#include "platform/pyparse/line_index.hpp"

#include <algorithm>

namespace zorvan::pyparse {

LineIndex::LineIndex(std::string_view text) : text_(text) {
    line_starts_.push_back(0);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n') {
            line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
        } else if (c == '\r') {
            if (i + 1 < n && text[i + 1] == '\n') ++i;
            line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
    has_bom_ = text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
               static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

LinePosition LineIndex::position(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), static_cast<std::uint32_t>(offset));
    const std::size_t line = static_cast<std::size_t>(it - line_starts_.begin());  // >= 1
    const std::size_t start = line_starts_[line - 1];
    std::uint32_t count = 0;
    for (std::size_t i = start; i < offset; ++i) {
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++count;
    }
    if (line == 1 && has_bom_ && count > 0) --count;
    return LinePosition{static_cast<std::uint32_t>(line), count + 1};
}

}  // namespace zorvan::pyparse
