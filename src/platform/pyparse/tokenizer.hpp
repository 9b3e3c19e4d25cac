// The Python 3.12 tokenizer: turns source text into tokens with byte ranges,
// including INDENT/DEDENT/NEWLINE, implicit and explicit line joining, every
// string prefix and number form, and f-strings split into their parts
// (FStringStart, FStringMiddle, the replacement field tokens, FStringEnd).
//
// Lexical errors are appended to the error list and leave a Tok::Error token
// in the stream, so the parser can fail quietly at that point and resume at
// the next statement. The tokenizer always runs to the end of the text.
#pragma once

#include <string_view>
#include <vector>

#include "platform/pyparse/token.hpp"

namespace zorvan::pyparse {

// Nesting limits; past them an error is reported.
inline constexpr std::size_t kMaxBracketDepth = 200;
inline constexpr std::size_t kMaxIndentDepth = 100;

// Appends the tokens of text to tokens (ending with one EndMarker) and the
// lexical errors to errors. text must be shorter than 4 GiB.
void tokenize(std::string_view text, std::vector<Token>& tokens, std::vector<SyntaxError>& errors);

}  // namespace zorvan::pyparse
