// Code point helpers for Python source text: UTF-8 decoding of one code point
// and the identifier character classes (XID_Start / XID_Continue) of the
// Unicode version the supported interpreter uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvan::pyparse {

struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

// Decodes the code point starting at text[pos]. Returns the code point and
// stores its length in *len (at least 1). Malformed sequences decode as
// U+FFFD with length 1; the text handed to the parser is valid UTF-8, so this
// only keeps the scanner total.
std::uint32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t* len);

// True for "_", ASCII letters and code points >= 0x80 with XID_Start.
bool is_identifier_start(std::uint32_t cp);
// True for "_", ASCII letters and digits and code points >= 0x80 with
// XID_Start or XID_Continue.
bool is_identifier_continue(std::uint32_t cp);
// A whole Python identifier: non-empty, first character an identifier start,
// every further one an identifier continue character.
bool is_identifier(std::string_view text);
// A dotted module name: every dot-separated part is an identifier.
bool is_dotted_identifier(std::string_view text);

}  // namespace zorvan::pyparse
