// Decoding one UTF-8 sequence, strictly: overlong forms, surrogates and
// values past U+10FFFF are ill-formed, like truncated or broken sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvan::text {

struct Decoded {
    char32_t code_point;  // the code point; for an ill-formed sequence its first byte
    std::size_t length;   // bytes consumed: the sequence, or 1 when ill-formed
    bool valid;
};

// Decodes the sequence starting at s[i]; i must be inside s.
Decoded decode_utf8(std::string_view s, std::size_t i);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

}  // namespace zorvan::text
