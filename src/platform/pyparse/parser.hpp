// A recovering recursive-descent parser for Python 3.12 source (module mode).
//
// parse_module accepts exactly the programs CPython's own parser accepts,
// with the differences listed below, and never gives up: each syntax error
// is recorded with a message naming the error kind (no location text) and
// its byte range, the parser resynchronises at the next statement, and a
// construct cut short keeps what was parsed of it ("app = FastAPI(" at the
// end of a file is still an assignment of a call). Nesting is bounded
// (brackets, indentation levels and expression depth), so no input can
// exhaust the stack; work is linear in the input.
//
// Known differences from CPython: names in "\N{...}" escapes are not looked
// up; encoding declarations are not interpreted (the text is UTF-8);
// identifiers are kept as written, without NFKC normalisation; a leading
// byte order mark is accepted.
#pragma once

#include <string_view>
#include <vector>

#include "platform/pyparse/ast.hpp"
#include "platform/pyparse/token.hpp"

namespace zorvan::pyparse {

// Expression nesting accepted before "too deeply nested expression".
inline constexpr int kMaxExpressionDepth = 600;

struct ParseResult {
    Tree tree;
    std::vector<SyntaxError> errors;  // ordered by start offset
};

ParseResult parse_module(std::string_view text);

}  // namespace zorvan::pyparse
