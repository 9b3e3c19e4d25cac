// Token kinds and the token record produced by the tokenizer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::pyparse {

enum class Tok : std::uint8_t {
    EndMarker,
    Newline,
    Indent,
    Dedent,
    Name,
    Number,
    String,         // a complete string or bytes literal (any prefix but f)
    FStringStart,   // prefix and opening quote of an f-string
    FStringMiddle,  // literal text inside an f-string or its format spec
    FStringEnd,     // closing quote of an f-string
    Error,          // the tokenizer already reported an error here
    // Operators and delimiters.
    LPar,
    RPar,
    LSqb,
    RSqb,
    LBrace,
    RBrace,
    Colon,
    Comma,
    Semi,
    Dot,
    Ellipsis,
    Arrow,
    ColonEqual,
    At,
    Equal,
    Exclamation,
    Plus,
    Minus,
    Star,
    Slash,
    DoubleSlash,
    Percent,
    DoubleStar,
    Tilde,
    Amper,
    VBar,
    Circumflex,
    LeftShift,
    RightShift,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    EqEqual,
    NotEqual,
    PlusEqual,
    MinusEqual,
    StarEqual,
    SlashEqual,
    DoubleSlashEqual,
    PercentEqual,
    DoubleStarEqual,
    AmperEqual,
    VBarEqual,
    CircumflexEqual,
    LeftShiftEqual,
    RightShiftEqual,
    AtEqual,
    // Hard keywords.
    KwFalse,
    KwNone,
    KwTrue,
    KwAnd,
    KwAs,
    KwAssert,
    KwAsync,
    KwAwait,
    KwBreak,
    KwClass,
    KwContinue,
    KwDef,
    KwDel,
    KwElif,
    KwElse,
    KwExcept,
    KwFinally,
    KwFor,
    KwFrom,
    KwGlobal,
    KwIf,
    KwImport,
    KwIn,
    KwIs,
    KwLambda,
    KwNonlocal,
    KwNot,
    KwOr,
    KwPass,
    KwRaise,
    KwReturn,
    KwTry,
    KwWhile,
    KwWith,
    KwYield,
};

// Flags on a token.
enum TokenFlag : std::uint8_t {
    kFlagImaginary = 1,     // Number: ends in j/J
    kFlagFloat = 2,         // Number: has a fraction or exponent
    kFlagBytes = 4,         // String: bytes literal
    kFlagRaw = 8,           // String/FStringStart: raw prefix
    kFlagNonAscii = 16,     // Name: contains non-ASCII characters
    kFlagSpaceBefore = 32,  // whitespace (or a line break) right before the token
};

struct Token {
    std::uint32_t start = 0;  // byte offsets into the source text
    std::uint32_t end = 0;
    Tok kind = Tok::EndMarker;
    std::uint8_t flags = 0;
};

struct SyntaxError {
    std::string message;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool operator==(const SyntaxError&) const = default;
};

const char* token_text(Tok kind);  // "(" for LPar, "if" for KwIf, "NAME" ...

}  // namespace zorvan::pyparse
