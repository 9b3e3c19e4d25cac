// Internal declarations of the tokenizer, shared by its implementation files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pyparse/tokenizer.hpp"

namespace zorvan::pyparse::detail {

enum : std::uint8_t { kIdChar = 1, kDigit = 2, kHex = 4, kIdStart = 8 };

struct CharTable {
    std::uint8_t cls[256] = {};
    constexpr CharTable() {
        for (int c = 0; c < 256; ++c) {
            std::uint8_t v = 0;
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (alpha || c == '_' || c >= 0x80) v |= kIdChar | kIdStart;
            if (c >= '0' && c <= '9') v |= kIdChar | kDigit | kHex;
            if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) v |= kHex;
            cls[c] = v;
        }
    }
};
inline constexpr CharTable kChars;

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_hex(int c) { return c >= 0 && (kChars.cls[c] & kHex); }
inline bool is_id_char(int c) { return c >= 0 && (kChars.cls[c] & kIdChar); }
inline bool is_id_start(int c) { return c >= 0 && (kChars.cls[c] & kIdStart); }

Tok keyword_kind(const char* p, std::size_t len);
// String prefix letters: bit 1 = r, 2 = b, 4 = u, 8 = f. Returns -1 when the
// text is not a valid prefix.
int string_prefix(const char* p, std::size_t len);

struct Mode {
    enum Kind : std::uint8_t { FStr, Field } kind = FStr;
    char quote = '"';
    bool triple = false;
    bool raw = false;
    bool in_spec = false;      // Field: scanning the format spec
    std::uint8_t nesting = 0;  // Field: 0 for a field of the f-string itself, +1 per format spec level
    std::uint32_t start = 0;   // FStr: offset of the prefix
    std::uint32_t depth = 0;   // Field: bracket depth including its '{'; FStr: depth before it
};

class Lexer {
public:
    Lexer(std::string_view text, std::vector<Token>& out, std::vector<SyntaxError>& errs)
        : s_(text), n_(text.size()), out_(out), errs_(errs) {}

    void run();

private:
    int peek(std::size_t off = 0) const {
        const std::size_t i = pos_ + off;
        return i < n_ ? static_cast<unsigned char>(s_[i]) : -1;
    }
    void emit(Tok k, std::size_t a, std::size_t b, std::uint8_t flags = 0) {
        out_.push_back(Token{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), k, flags});
    }
    void error(std::string msg, std::size_t a, std::size_t b) {
        errs_.push_back(SyntaxError{std::move(msg), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
    }
    void fail(std::string msg, std::size_t a, std::size_t b) {
        error(std::move(msg), a, b);
        emit(Tok::Error, a, b);
    }
    std::size_t newline_len(std::size_t at) const {
        if (at >= n_) return 0;
        if (s_[at] == '\n') return 1;
        if (s_[at] == '\r') return (at + 1 < n_ && s_[at + 1] == '\n') ? 2 : 1;
        return 0;
    }

    void indentation();
    void eof();
    void name_or_string(bool space);
    void number(bool space);
    void string(std::size_t start, int prefix, bool space);
    void fstring_literal();
    void op(int c, bool space);
    void open_bracket(char c, Tok k, bool space);
    void close_bracket(char c, Tok k, bool space);
    void abandon_fstring();
    void check_escapes(std::size_t a, std::size_t b, bool bytes, bool raw);
    bool end_of_number(int c, const char* kind, std::size_t start);
    bool decimal_tail(std::size_t start, int* c);

    std::string_view s_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::vector<Token>& out_;
    std::vector<SyntaxError>& errs_;

    char parens_[kMaxBracketDepth] = {};
    std::uint32_t paren_at_[kMaxBracketDepth] = {};
    std::size_t depth_ = 0;
    std::size_t overflow_ = 0;  // brackets opened past the limit

    std::uint32_t indents_[kMaxIndentDepth + 1] = {};
    std::uint32_t alt_indents_[kMaxIndentDepth + 1] = {};
    std::size_t nindent_ = 1;

    std::vector<Mode> modes_;
    bool at_bol_ = true;
    bool line_has_tokens_ = false;
    bool space_pending_ = false;  // a line break inside brackets precedes the next token
};

}  // namespace zorvan::pyparse::detail
