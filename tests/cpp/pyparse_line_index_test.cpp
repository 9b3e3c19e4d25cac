#include <gtest/gtest.h>

#include <string>

#include "platform/pyparse/line_index.hpp"

namespace zorvan::pyparse {
namespace {

struct LineCase {
    std::string text;
    std::size_t offset;
    std::uint32_t line;
    std::uint32_t column;
};

class LineIndexTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineIndexTest, MapsOffsetToLineAndCodePointColumn) {
    const LineCase& c = GetParam();
    const LineIndex index(c.text);
    EXPECT_EQ(index.position(c.offset), (LinePosition{c.line, c.column})) << c.text << " @" << c.offset;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineIndexTest,
    ::testing::Values(LineCase{"", 0, 1, 1}, LineCase{"abc", 2, 1, 3}, LineCase{"abc", 3, 1, 4},
                      LineCase{"abc", 99, 1, 4},                               // past the end: end of text
                      LineCase{"a\nb", 2, 2, 1}, LineCase{"a\r\nb", 3, 2, 1},  // "\r\n" is one line end
                      LineCase{"a\r\nb", 2, 1, 3},                             // the "\n" of "\r\n" is on line 1
                      LineCase{"a\rb\rc", 4, 3, 1},                            // lone "\r"
                      LineCase{"a\n\r\nb", 4, 3, 1}, LineCase{"x\n", 2, 2, 1},
                      LineCase{"\xc3\xa9\xc3\xa9x", 4, 1, 3},              // two 2-byte characters, then x
                      LineCase{"\xe2\x82\xac\xf0\x9f\x98\x80y", 7, 1, 3},  // 3- and 4-byte characters
                      LineCase{"\xc3\xa9x", 1, 1, 2},                      // inside a character: counts its start
                      LineCase{"\xef\xbb\xbfx = 1", 3, 1, 1},              // BOM not counted on line 1
                      LineCase{"\xef\xbb\xbfx = 1", 4, 1, 2}, LineCase{"\xef\xbb\xbfx = 1", 0, 1, 1},
                      LineCase{"\xef\xbb\xbf\nab", 5, 2, 2}));  // nor on later lines

}  // namespace
}  // namespace zorvan::pyparse
