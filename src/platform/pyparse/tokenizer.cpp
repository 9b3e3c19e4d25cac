#include "platform/pyparse/tokenizer.hpp"

#include <cstdio>
#include <cstring>

#include "platform/pyparse/unicode.hpp"

namespace zorvan::pyparse {
namespace {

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
constexpr CharTable kChars;

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_hex(int c) { return c >= 0 && (kChars.cls[c] & kHex); }
inline bool is_id_char(int c) { return c >= 0 && (kChars.cls[c] & kIdChar); }
inline bool is_id_start(int c) { return c >= 0 && (kChars.cls[c] & kIdStart); }

Tok keyword_kind(const char* p, std::size_t len) {
    const std::string_view w(p, len);
    switch (len) {
        case 2:
            if (w == "if") return Tok::KwIf;
            if (w == "in") return Tok::KwIn;
            if (w == "is") return Tok::KwIs;
            if (w == "as") return Tok::KwAs;
            if (w == "or") return Tok::KwOr;
            break;
        case 3:
            if (w == "def") return Tok::KwDef;
            if (w == "for") return Tok::KwFor;
            if (w == "and") return Tok::KwAnd;
            if (w == "not") return Tok::KwNot;
            if (w == "try") return Tok::KwTry;
            if (w == "del") return Tok::KwDel;
            break;
        case 4:
            if (w == "None") return Tok::KwNone;
            if (w == "True") return Tok::KwTrue;
            if (w == "else") return Tok::KwElse;
            if (w == "elif") return Tok::KwElif;
            if (w == "pass") return Tok::KwPass;
            if (w == "from") return Tok::KwFrom;
            if (w == "with") return Tok::KwWith;
            break;
        case 5:
            if (w == "False") return Tok::KwFalse;
            if (w == "class") return Tok::KwClass;
            if (w == "while") return Tok::KwWhile;
            if (w == "yield") return Tok::KwYield;
            if (w == "break") return Tok::KwBreak;
            if (w == "raise") return Tok::KwRaise;
            if (w == "async") return Tok::KwAsync;
            if (w == "await") return Tok::KwAwait;
            break;
        case 6:
            if (w == "return") return Tok::KwReturn;
            if (w == "import") return Tok::KwImport;
            if (w == "lambda") return Tok::KwLambda;
            if (w == "except") return Tok::KwExcept;
            if (w == "assert") return Tok::KwAssert;
            if (w == "global") return Tok::KwGlobal;
            break;
        case 7:
            if (w == "finally") return Tok::KwFinally;
            break;
        case 8:
            if (w == "continue") return Tok::KwContinue;
            if (w == "nonlocal") return Tok::KwNonlocal;
            break;
        default:
            break;
    }
    return Tok::Name;
}

// String prefix letters: bit 1 = r, 2 = b, 4 = u, 8 = f. Returns -1 when the
// text is not a valid prefix.
int string_prefix(const char* p, std::size_t len) {
    if (len > 2) return -1;
    int bits = 0;
    for (std::size_t i = 0; i < len; ++i) {
        int b = 0;
        switch (p[i]) {
            case 'r': case 'R': b = 1; break;
            case 'b': case 'B': b = 2; break;
            case 'u': case 'U': b = 4; break;
            case 'f': case 'F': b = 8; break;
            default: return -1;
        }
        if (bits & b) return -1;
        bits |= b;
    }
    if ((bits & 4) && bits != 4) return -1;  // u combines with nothing
    if ((bits & 2) && (bits & 8)) return -1;  // no bytes f-strings
    return bits;
}

struct Mode {
    enum Kind : std::uint8_t { FStr, Field } kind = FStr;
    char quote = '"';
    bool triple = false;
    bool raw = false;
    bool in_spec = false;      // Field: scanning the format spec
    std::uint8_t nesting = 0;  // Field: 0 for a field of the f-string itself, +1 per spec level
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

void Lexer::run() {
    if (const void* nul = std::memchr(s_.data(), 0, n_)) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - s_.data());
        error("source code cannot contain null bytes", at, at + 1);
    }
    if (n_ >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF && static_cast<unsigned char>(s_[1]) == 0xBB &&
        static_cast<unsigned char>(s_[2]) == 0xBF) {
        pos_ = 3;
    }
    for (;;) {
        if (!modes_.empty()) {
            const Mode& m = modes_.back();
            if (m.kind == Mode::FStr || m.in_spec) {
                fstring_literal();
                continue;
            }
        }
        if (at_bol_ && depth_ == 0) {
            indentation();
        }
        bool space = space_pending_;
        space_pending_ = false;
        for (;;) {
            const int c = peek();
            if (c == ' ' || c == '\t' || c == '\f') {
                ++pos_;
                space = true;
            } else if (c == '#') {
                while (pos_ < n_ && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
            } else if (c == '\\') {
                const std::size_t nl = newline_len(pos_ + 1);
                if (nl == 0) {
                    if (pos_ + 1 >= n_) {
                        fail("unexpected EOF while parsing", pos_, pos_ + 1);
                    } else {
                        fail("unexpected character after line continuation character", pos_, pos_ + 1);
                    }
                    ++pos_;
                    line_has_tokens_ = true;
                    continue;
                }
                pos_ += 1 + nl;
                space = true;
                if (pos_ >= n_) {
                    fail("unexpected EOF while parsing", pos_, pos_);
                    line_has_tokens_ = true;
                }
            } else {
                break;
            }
        }
        if (pos_ >= n_) {
            eof();
            return;
        }
        const int c = peek();
        if (c == '\n' || c == '\r') {
            const std::size_t a = pos_;
            pos_ += newline_len(pos_);
            if (depth_ == 0) {
                if (line_has_tokens_) emit(Tok::Newline, a, pos_);
                at_bol_ = true;
                line_has_tokens_ = false;
            } else {
                space_pending_ = true;
            }
            continue;
        }
        line_has_tokens_ = true;
        if (!modes_.empty() && depth_ == modes_.back().depth) {
            Mode& m = modes_.back();  // a replacement field at its top level
            if (c == ':') {
                emit(Tok::Colon, pos_, pos_ + 1, space ? kFlagSpaceBefore : 0);
                ++pos_;
                m.in_spec = true;
                continue;
            }
            if (c == '}') {
                emit(Tok::RBrace, pos_, pos_ + 1, space ? kFlagSpaceBefore : 0);
                ++pos_;
                --depth_;
                modes_.pop_back();
                continue;
            }
        }
        if (is_id_start(c)) {
            name_or_string(space);
        } else if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
            number(space);
        } else if (c == '"' || c == '\'') {
            string(pos_, 0, space);
        } else {
            op(c, space);
        }
    }
}

void Lexer::indentation() {
    std::uint32_t col = 0;
    std::uint32_t alt = 0;
    std::uint32_t cont_col = 0;  // column of the first line continuation, if any
    const std::size_t line_start = pos_;
    for (;;) {
        const int c = peek();
        if (c == ' ') {
            ++col;
            ++alt;
        } else if (c == '\t') {
            col = (col / 8 + 1) * 8;
            ++alt;
        } else if (c == '\f') {
            col = alt = 0;
        } else if (c == '\\' && newline_len(pos_ + 1) > 0) {
            // Indentation cannot be split over lines: the first continuation
            // fixes the level, unless it stands in the first column.
            if (cont_col == 0) cont_col = col;
            pos_ += 1 + newline_len(pos_ + 1);
            if (pos_ >= n_) {
                fail("unexpected EOF while parsing", pos_, pos_);
                line_has_tokens_ = true;
                at_bol_ = false;
                return;
            }
            continue;
        } else {
            break;
        }
        ++pos_;
    }
    if (cont_col != 0) col = alt = cont_col;
    at_bol_ = false;
    const int c = peek();
    if (c == '#' || c == '\n' || c == '\r' || c < 0) return;  // blank line: no indentation change
    const std::uint32_t top = indents_[nindent_ - 1];
    const std::uint32_t alt_top = alt_indents_[nindent_ - 1];
    if (col == top) {
        if (alt != alt_top) error("inconsistent use of tabs and spaces in indentation", line_start, pos_);
    } else if (col > top) {
        if (nindent_ > kMaxIndentDepth) {
            fail("too many levels of indentation", line_start, pos_);
            return;
        }
        if (alt <= alt_top) error("inconsistent use of tabs and spaces in indentation", line_start, pos_);
        indents_[nindent_] = col;
        alt_indents_[nindent_] = alt;
        ++nindent_;
        emit(Tok::Indent, line_start, pos_);
    } else {
        while (nindent_ > 1 && col < indents_[nindent_ - 1]) {
            --nindent_;
            emit(Tok::Dedent, pos_, pos_);
        }
        if (col != indents_[nindent_ - 1]) {
            error("unindent does not match any outer indentation level", line_start, pos_);
        } else if (alt != alt_indents_[nindent_ - 1]) {
            error("inconsistent use of tabs and spaces in indentation", line_start, pos_);
        }
    }
}

void Lexer::eof() {
    if (!modes_.empty()) {
        fail("f-string: expecting '}'", n_, n_);
        const std::uint32_t base = modes_.front().depth;
        modes_.clear();
        depth_ = base;
        line_has_tokens_ = true;
    }
    if (depth_ > 0 || overflow_ > 0) {
        const std::size_t top = depth_ > 0 ? depth_ - 1 : 0;
        std::string msg = "'";
        msg += depth_ > 0 ? parens_[top] : '(';
        msg += "' was never closed";
        const std::size_t at = depth_ > 0 ? paren_at_[top] : n_;
        error(std::move(msg), at, at + (depth_ > 0 ? 1 : 0));
        emit(Tok::Error, n_, n_);
        line_has_tokens_ = true;
    }
    if (line_has_tokens_) emit(Tok::Newline, n_, n_);
    while (nindent_ > 1) {
        --nindent_;
        emit(Tok::Dedent, n_, n_);
    }
    emit(Tok::EndMarker, n_, n_);
}

void Lexer::name_or_string(bool space) {
    const std::size_t a = pos_;
    bool non_ascii = false;
    while (pos_ < n_) {
        const unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (!(kChars.cls[c] & kIdChar)) break;
        if (c >= 0x80) non_ascii = true;
        ++pos_;
    }
    const int q = peek();
    if ((q == '"' || q == '\'') && !non_ascii) {
        const int prefix = string_prefix(s_.data() + a, pos_ - a);
        if (prefix >= 0) {
            string(a, prefix, space);
            return;
        }
    }
    const std::uint8_t flags = space ? kFlagSpaceBefore : 0;
    if (non_ascii) {
        std::size_t i = a;
        bool first = true;
        while (i < pos_) {
            std::size_t len = 1;
            const std::uint32_t cp = decode_utf8(s_, i, &len);
            if (first ? !is_identifier_start(cp) : !is_identifier_continue(cp)) {
                char buf[64];
                if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xFEFF || cp == 0xA0) {
                    std::snprintf(buf, sizeof buf, "invalid non-printable character U+%04X", cp);
                    error(buf, i, i + len);
                } else {
                    std::snprintf(buf, sizeof buf, "' (U+%04X)", cp);
                    error("invalid character '" + std::string(s_.substr(i, len)) + buf, i, i + len);
                }
                emit(Tok::Error, a, pos_, flags);
                return;
            }
            first = false;
            i += len;
        }
        emit(Tok::Name, a, pos_, flags | kFlagNonAscii);
        return;
    }
    emit(keyword_kind(s_.data() + a, pos_ - a), a, pos_, flags);
}

// After a number: a following identifier character is an error, except for
// the keywords that may legally follow a number ("1if x else y").
bool Lexer::end_of_number(int c, const char* kind, std::size_t start) {
    // pos_ is just past c's position when c was consumed; callers pass the
    // character at pos_ without consuming it.
    auto ahead = [&](const char* word) {
        for (std::size_t i = 0; word[i]; ++i) {
            if (peek(1 + i) != static_cast<unsigned char>(word[i])) return false;
        }
        return true;
    };
    bool ok = false;
    switch (c) {
        case 'a': ok = ahead("nd"); break;
        case 'e': ok = ahead("lse"); break;
        case 'f': ok = ahead("or"); break;
        case 'i': ok = peek(1) == 'f' || peek(1) == 'n' || peek(1) == 's'; break;
        case 'o': ok = ahead("r"); break;
        case 'n': ok = ahead("ot"); break;
        default: break;
    }
    if (ok || !is_id_char(c)) return true;
    while (is_id_char(peek())) ++pos_;
    fail(std::string("invalid ") + kind + " literal", start, pos_);
    return false;
}

// Digits with single underscores between them; pos_ is at the first digit.
// On return *c is the first character after them.
bool Lexer::decimal_tail(std::size_t start, int* c) {
    for (;;) {
        while (is_digit(peek())) ++pos_;
        if (peek() != '_') break;
        if (!is_digit(peek(1))) {
            ++pos_;
            while (is_id_char(peek())) ++pos_;
            fail("invalid decimal literal", start, pos_);
            return false;
        }
        ++pos_;
    }
    *c = peek();
    return true;
}

void Lexer::number(bool space) {
    const std::size_t a = pos_;
    std::uint8_t flags = space ? kFlagSpaceBefore : 0;
    auto radix = [&](auto digit_ok, const char* kind, bool check_decimal_digit) {
        pos_ += 2;
        for (;;) {
            if (peek() == '_') ++pos_;
            const int c = peek();
            if (!digit_ok(c)) {
                if (check_decimal_digit && is_digit(c)) {
                    ++pos_;
                    while (is_id_char(peek())) ++pos_;
                    fail(std::string("invalid digit '") + static_cast<char>(c) + "' in " + kind + " literal", a, pos_);
                    return;
                }
                while (is_id_char(peek())) ++pos_;
                fail(std::string("invalid ") + kind + " literal", a, pos_);
                return;
            }
            while (digit_ok(peek())) ++pos_;
            if (peek() != '_') break;
        }
        if (check_decimal_digit && is_digit(peek())) {
            const int c = peek();
            ++pos_;
            while (is_id_char(peek())) ++pos_;
            fail(std::string("invalid digit '") + static_cast<char>(c) + "' in " + kind + " literal", a, pos_);
            return;
        }
        if (end_of_number(peek(), kind, a)) emit(Tok::Number, a, pos_, flags);
    };
    int c = peek();
    bool fraction = false;
    if (c == '0') {
        const int x = peek(1);
        if (x == 'x' || x == 'X') return radix([](int d) { return is_hex(d); }, "hexadecimal", false);
        if (x == 'o' || x == 'O') return radix([](int d) { return d >= '0' && d <= '7'; }, "octal", true);
        if (x == 'b' || x == 'B') return radix([](int d) { return d == '0' || d == '1'; }, "binary", true);
        bool nonzero = false;
        for (;;) {
            c = peek();
            if (c == '_') {
                if (!is_digit(peek(1))) {
                    ++pos_;
                    while (is_id_char(peek())) ++pos_;
                    fail("invalid decimal literal", a, pos_);
                    return;
                }
                ++pos_;
                c = peek();
            }
            if (c != '0') break;
            ++pos_;
        }
        if (is_digit(c)) {
            nonzero = true;
            if (!decimal_tail(a, &c)) return;
        }
        if (c == '.') {
            ++pos_;
            fraction = true;
        } else if (c == 'e' || c == 'E' || c == 'j' || c == 'J') {
            // handled below
        } else if (nonzero) {
            fail("leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
                 a, pos_);
            return;
        } else {
            if (end_of_number(c, "decimal", a)) emit(Tok::Number, a, pos_, flags);
            return;
        }
    } else if (c == '.') {
        ++pos_;
        fraction = true;
    } else {
        if (!decimal_tail(a, &c)) return;
        if (c == '.') {
            ++pos_;
            fraction = true;
        }
    }
    if (fraction) {
        flags |= kFlagFloat;
        if (is_digit(peek()) && !decimal_tail(a, &c)) return;
        c = peek();
    }
    if (c == 'e' || c == 'E') {
        const std::size_t e_at = pos_;
        int d = peek(1);
        if (d == '+' || d == '-') {
            if (!is_digit(peek(2))) {
                pos_ += 2;
                fail("invalid decimal literal", a, pos_);
                return;
            }
            pos_ += 2;
        } else if (!is_digit(d)) {
            // "1else": the number ends before the e.
            if (end_of_number(c, "decimal", a)) emit(Tok::Number, a, e_at, flags);
            return;
        } else {
            ++pos_;
        }
        flags |= kFlagFloat;
        if (!decimal_tail(a, &c)) return;
    }
    if (c == 'j' || c == 'J') {
        ++pos_;
        flags |= kFlagImaginary;
        if (end_of_number(peek(), "imaginary", a)) emit(Tok::Number, a, pos_, flags);
        return;
    }
    if (end_of_number(c, "decimal", a)) emit(Tok::Number, a, pos_, flags);
}

void Lexer::check_escapes(std::size_t a, std::size_t b, bool bytes, bool raw) {
    auto bad = [&](const char* what, std::size_t at, std::size_t to) {
        error(bytes ? std::string("(value error) ") + what : std::string("(unicode error) ") + what, at, to);
    };
    for (std::size_t i = a; i < b; ++i) {
        const unsigned char c = static_cast<unsigned char>(s_[i]);
        if (c >= 0x80 && bytes) {
            error("bytes can only contain ASCII literal characters", a, b);
            return;
        }
        if (raw || c != '\\' || i + 1 >= b) continue;
        const char e = s_[i + 1];
        std::size_t need = 0;
        const char* msg = nullptr;
        if (e == 'x') {
            need = 2;
            msg = bytes ? "invalid \\x escape" : "truncated \\xXX escape";
        } else if (!bytes && e == 'u') {
            need = 4;
            msg = "truncated \\uXXXX escape";
        } else if (!bytes && e == 'U') {
            need = 8;
            msg = "truncated \\UXXXXXXXX escape";
        } else if (!bytes && e == 'N') {
            std::size_t j = i + 2;
            if (j < b && s_[j] == '{') {
                std::size_t k = j + 1;
                while (k < b && s_[k] != '}') ++k;
                if (k < b && k > j + 1) {
                    i = k;
                    continue;
                }
            }
            bad("malformed \\N character escape", i, i + 2);
            return;
        } else {
            ++i;  // any other escaped character, including a quote or backslash
            continue;
        }
        std::uint32_t value = 0;
        std::size_t k = 0;
        for (; k < need && i + 2 + k < b && is_hex(static_cast<unsigned char>(s_[i + 2 + k])); ++k) {
            const char h = s_[i + 2 + k];
            value = value * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if (k < need) {
            bad(msg, i, i + 2 + k);
            return;
        }
        if (need == 8 && value > 0x10FFFF) {
            bad("illegal Unicode character", i, i + 10);
            return;
        }
        i += 1 + need;
    }
}

void Lexer::string(std::size_t start, int prefix, bool space) {
    const char q = s_[pos_];
    const bool triple = peek(1) == q && peek(2) == q;
    const std::size_t qlen = triple ? 3 : 1;
    const bool raw = prefix & 1;
    const bool bytes = prefix & 2;
    std::uint8_t flags = space ? kFlagSpaceBefore : 0;
    if (raw) flags |= kFlagRaw;
    if (prefix & 8) {
        if (modes_.size() >= 300) {
            fail("too many nested f-strings", start, pos_ + qlen);
            pos_ += qlen;
            return;
        }
        emit(Tok::FStringStart, start, pos_ + qlen, flags);
        pos_ += qlen;
        Mode m;
        m.kind = Mode::FStr;
        m.quote = q;
        m.triple = triple;
        m.raw = raw;
        m.start = static_cast<std::uint32_t>(start);
        m.depth = static_cast<std::uint32_t>(depth_);
        modes_.push_back(m);
        return;
    }
    pos_ += qlen;
    const std::size_t body = pos_;
    for (;;) {
        if (pos_ >= n_) {
            fail(triple ? "unterminated triple-quoted string literal" : "unterminated string literal", start, n_);
            return;
        }
        const char c = s_[pos_];
        if (c == q) {
            if (!triple) {
                ++pos_;
                break;
            }
            if (peek(1) == q && peek(2) == q) {
                pos_ += 3;
                break;
            }
            ++pos_;
        } else if (c == '\\') {
            pos_ += 1 + (pos_ + 1 < n_ ? std::max<std::size_t>(newline_len(pos_ + 1), 1) : 0);
        } else if ((c == '\n' || c == '\r') && !triple) {
            // Inside a replacement field, a stray quote equal to the f-string's
            // own quote most likely ends that f-string.
            if (!modes_.empty() && modes_.back().kind == Mode::Field && !modes_.back().triple) {
                if (modes_.back().quote == q && prefix == 0) {
                    fail("f-string: expecting '}'", start, start + 1);
                    pos_ = start + 1;
                } else {
                    fail("unterminated string literal", start, pos_);
                }
                abandon_fstring();
                return;
            }
            fail("unterminated string literal", start, pos_);
            return;
        } else {
            ++pos_;
        }
    }
    if (!raw || bytes) check_escapes(body, pos_ - qlen, bytes, raw);
    if (bytes) flags |= kFlagBytes;
    emit(Tok::String, start, pos_, flags);
}

// Drops the innermost f-string and every replacement field inside it.
void Lexer::abandon_fstring() {
    while (!modes_.empty()) {
        const Mode m = modes_.back();
        modes_.pop_back();
        if (m.kind == Mode::FStr) {
            depth_ = m.depth;
            return;
        }
    }
}

void Lexer::fstring_literal() {
    Mode& m = modes_.back();
    const bool spec = m.kind == Mode::Field;
    const char q = m.quote;
    const bool triple = m.triple;
    const bool raw = m.raw;
    std::size_t a = pos_;
    auto flush = [&] {
        if (pos_ > a) emit(Tok::FStringMiddle, a, pos_, raw ? kFlagRaw : 0);
        if (pos_ > a && !raw) check_escapes(a, pos_, false, false);
        a = pos_;
    };
    for (;;) {
        const int c = peek();
        if (c < 0) {
            flush();
            std::size_t fstart = pos_;
            for (auto it = modes_.rbegin(); it != modes_.rend(); ++it) {
                if (it->kind == Mode::FStr) {
                    fstart = it->start;
                    break;
                }
            }
            fail(triple ? "unterminated triple-quoted f-string literal" : "unterminated f-string literal", fstart, n_);
            abandon_fstring();
            return;
        }
        if (c == q && (!triple || (peek(1) == q && peek(2) == q))) {
            flush();
            if (spec) {
                fail("f-string: expecting '}'", pos_, pos_);
                depth_ = m.depth - 1;
                modes_.pop_back();
                return;
            }
            const std::size_t qlen = triple ? 3 : 1;
            emit(Tok::FStringEnd, pos_, pos_ + qlen);
            pos_ += qlen;
            modes_.pop_back();
            return;
        }
        if (c == '\n' || c == '\r') {
            if (!triple && !spec) {
                flush();
                fail("unterminated f-string literal", m.start, pos_);
                abandon_fstring();
                return;
            }
            if (!triple) {
                // A line break ends the format spec of a single-quoted
                // f-string; what follows is read as code again.
                flush();
                m.in_spec = false;
                return;
            }
            pos_ += newline_len(pos_);
            continue;
        }
        if (c == '\\') {
            const int d = peek(1);
            if (!raw && d == 'N' && peek(2) == '{') {
                pos_ += 3;
                while (pos_ < n_ && s_[pos_] != '}' && s_[pos_] != q && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
                if (peek() == '}') ++pos_;
                continue;
            }
            if (d == '{' || d == '}' || d < 0) {
                ++pos_;
                continue;
            }
            pos_ += 1 + std::max<std::size_t>(newline_len(pos_ + 1), 1);
            continue;
        }
        if (c == '{') {
            if (!spec && peek(1) == '{') {
                pos_ += 2;
                continue;
            }
            flush();
            const std::uint8_t nesting = spec ? static_cast<std::uint8_t>(m.nesting + 1) : 0;
            if (depth_ >= kMaxBracketDepth) {
                fail("too many nested parentheses", pos_, pos_ + 1);
                abandon_fstring();
                ++pos_;
                return;
            }
            emit(Tok::LBrace, pos_, pos_ + 1);
            parens_[depth_] = '{';
            paren_at_[depth_] = static_cast<std::uint32_t>(pos_);
            ++depth_;
            ++pos_;
            Mode f;
            f.kind = Mode::Field;
            f.quote = q;
            f.triple = triple;
            f.raw = raw;
            f.nesting = nesting;
            f.depth = static_cast<std::uint32_t>(depth_);
            if (nesting >= 3) fail("f-string: expressions nested too deeply", pos_ - 1, pos_);
            modes_.push_back(f);  // invalidates m
            return;
        }
        if (c == '}') {
            if (!spec) {
                if (peek(1) == '}') {
                    pos_ += 2;
                    continue;
                }
                flush();
                fail("f-string: single '}' is not allowed", pos_, pos_ + 1);
                ++pos_;
                a = pos_;
                continue;
            }
            flush();
            emit(Tok::RBrace, pos_, pos_ + 1);
            ++pos_;
            depth_ = m.depth - 1;
            modes_.pop_back();
            return;
        }
        ++pos_;
    }
}

void Lexer::open_bracket(char c, Tok k, bool space) {
    if (depth_ >= kMaxBracketDepth) {
        if (overflow_ == 0) error("too many nested parentheses", pos_, pos_ + 1);
        ++overflow_;
        emit(Tok::Error, pos_, pos_ + 1);
        ++pos_;
        return;
    }
    parens_[depth_] = c;
    paren_at_[depth_] = static_cast<std::uint32_t>(pos_);
    ++depth_;
    emit(k, pos_, pos_ + 1, space ? kFlagSpaceBefore : 0);
    ++pos_;
}

void Lexer::close_bracket(char c, Tok k, bool space) {
    const char open = c == ')' ? '(' : c == ']' ? '[' : '{';
    const std::size_t floor = modes_.empty() ? 0 : modes_.back().kind == Mode::Field ? modes_.back().depth : 0;
    if (overflow_ > 0) {
        --overflow_;
        emit(Tok::Error, pos_, pos_ + 1);
        ++pos_;
        return;
    }
    if (depth_ == 0) {
        fail(std::string("unmatched '") + c + "'", pos_, pos_ + 1);
        ++pos_;
        return;
    }
    if (parens_[depth_ - 1] == open && depth_ > floor) {
        --depth_;
        emit(k, pos_, pos_ + 1, space ? kFlagSpaceBefore : 0);
        ++pos_;
        return;
    }
    fail(std::string("closing parenthesis '") + c + "' does not match opening parenthesis '" + parens_[depth_ - 1] +
             "'",
         pos_, pos_ + 1);
    // Recover: a missing closer pops two levels, a wrong one pops one; the
    // brace of a replacement field is never popped here.
    if (depth_ > floor) {
        if (depth_ >= 2 && depth_ - 1 > floor && parens_[depth_ - 2] == open) {
            depth_ -= 2;
        } else {
            --depth_;
        }
    }
    ++pos_;
}

void Lexer::op(int c, bool space) {
    const std::uint8_t f = space ? kFlagSpaceBefore : 0;
    const int c1 = peek(1);
    const int c2 = peek(2);
    auto put = [&](Tok k, std::size_t len) {
        emit(k, pos_, pos_ + len, f);
        pos_ += len;
    };
    switch (c) {
        case '(': return open_bracket('(', Tok::LPar, space);
        case '[': return open_bracket('[', Tok::LSqb, space);
        case '{': return open_bracket('{', Tok::LBrace, space);
        case ')': return close_bracket(')', Tok::RPar, space);
        case ']': return close_bracket(']', Tok::RSqb, space);
        case '}': return close_bracket('}', Tok::RBrace, space);
        case ':': return c1 == '=' ? put(Tok::ColonEqual, 2) : put(Tok::Colon, 1);
        case ',': return put(Tok::Comma, 1);
        case ';': return put(Tok::Semi, 1);
        case '.': return (c1 == '.' && c2 == '.') ? put(Tok::Ellipsis, 3) : put(Tok::Dot, 1);
        case '+': return c1 == '=' ? put(Tok::PlusEqual, 2) : put(Tok::Plus, 1);
        case '-':
            if (c1 == '=') return put(Tok::MinusEqual, 2);
            if (c1 == '>') return put(Tok::Arrow, 2);
            return put(Tok::Minus, 1);
        case '*':
            if (c1 == '*') return c2 == '=' ? put(Tok::DoubleStarEqual, 3) : put(Tok::DoubleStar, 2);
            return c1 == '=' ? put(Tok::StarEqual, 2) : put(Tok::Star, 1);
        case '/':
            if (c1 == '/') return c2 == '=' ? put(Tok::DoubleSlashEqual, 3) : put(Tok::DoubleSlash, 2);
            return c1 == '=' ? put(Tok::SlashEqual, 2) : put(Tok::Slash, 1);
        case '%': return c1 == '=' ? put(Tok::PercentEqual, 2) : put(Tok::Percent, 1);
        case '&': return c1 == '=' ? put(Tok::AmperEqual, 2) : put(Tok::Amper, 1);
        case '|': return c1 == '=' ? put(Tok::VBarEqual, 2) : put(Tok::VBar, 1);
        case '^': return c1 == '=' ? put(Tok::CircumflexEqual, 2) : put(Tok::Circumflex, 1);
        case '@': return c1 == '=' ? put(Tok::AtEqual, 2) : put(Tok::At, 1);
        case '~': return put(Tok::Tilde, 1);
        case '=': return c1 == '=' ? put(Tok::EqEqual, 2) : put(Tok::Equal, 1);
        case '!': return c1 == '=' ? put(Tok::NotEqual, 2) : put(Tok::Exclamation, 1);
        case '<':
            if (c1 == '<') return c2 == '=' ? put(Tok::LeftShiftEqual, 3) : put(Tok::LeftShift, 2);
            return c1 == '=' ? put(Tok::LessEqual, 2) : put(Tok::Less, 1);
        case '>':
            if (c1 == '>') return c2 == '=' ? put(Tok::RightShiftEqual, 3) : put(Tok::RightShift, 2);
            return c1 == '=' ? put(Tok::GreaterEqual, 2) : put(Tok::Greater, 1);
        default: break;
    }
    char buf[64];
    if (c == 0) {
        emit(Tok::Error, pos_, pos_ + 1);  // reported once for the whole text
        ++pos_;
        return;
    }
    if (c < 0x20 || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "invalid non-printable character U+%04X", c);
    } else {
        std::snprintf(buf, sizeof buf, "invalid character '%c' (U+%04X)", c, c);
    }
    fail(buf, pos_, pos_ + 1);
    ++pos_;
}

}  // namespace

void tokenize(std::string_view text, std::vector<Token>& tokens, std::vector<SyntaxError>& errors) {
    Lexer lexer(text, tokens, errors);
    lexer.run();
}

const char* token_text(Tok kind) {
    switch (kind) {
        case Tok::EndMarker: return "end of file";
        case Tok::Newline: return "newline";
        case Tok::Indent: return "indent";
        case Tok::Dedent: return "dedent";
        case Tok::Name: return "name";
        case Tok::Number: return "number";
        case Tok::String: return "string";
        case Tok::FStringStart: return "f-string";
        case Tok::FStringMiddle: return "f-string text";
        case Tok::FStringEnd: return "end of f-string";
        case Tok::Error: return "error";
        case Tok::LPar: return "(";
        case Tok::RPar: return ")";
        case Tok::LSqb: return "[";
        case Tok::RSqb: return "]";
        case Tok::LBrace: return "{";
        case Tok::RBrace: return "}";
        case Tok::Colon: return ":";
        case Tok::Comma: return ",";
        case Tok::Semi: return ";";
        case Tok::Dot: return ".";
        case Tok::Ellipsis: return "...";
        case Tok::Arrow: return "->";
        case Tok::ColonEqual: return ":=";
        case Tok::At: return "@";
        case Tok::Equal: return "=";
        case Tok::Exclamation: return "!";
        case Tok::Plus: return "+";
        case Tok::Minus: return "-";
        case Tok::Star: return "*";
        case Tok::Slash: return "/";
        case Tok::DoubleSlash: return "//";
        case Tok::Percent: return "%";
        case Tok::DoubleStar: return "**";
        case Tok::Tilde: return "~";
        case Tok::Amper: return "&";
        case Tok::VBar: return "|";
        case Tok::Circumflex: return "^";
        case Tok::LeftShift: return "<<";
        case Tok::RightShift: return ">>";
        case Tok::Less: return "<";
        case Tok::Greater: return ">";
        case Tok::LessEqual: return "<=";
        case Tok::GreaterEqual: return ">=";
        case Tok::EqEqual: return "==";
        case Tok::NotEqual: return "!=";
        case Tok::PlusEqual: return "+=";
        case Tok::MinusEqual: return "-=";
        case Tok::StarEqual: return "*=";
        case Tok::SlashEqual: return "/=";
        case Tok::DoubleSlashEqual: return "//=";
        case Tok::PercentEqual: return "%=";
        case Tok::DoubleStarEqual: return "**=";
        case Tok::AmperEqual: return "&=";
        case Tok::VBarEqual: return "|=";
        case Tok::CircumflexEqual: return "^=";
        case Tok::LeftShiftEqual: return "<<=";
        case Tok::RightShiftEqual: return ">>=";
        case Tok::AtEqual: return "@=";
        case Tok::KwFalse: return "False";
        case Tok::KwNone: return "None";
        case Tok::KwTrue: return "True";
        case Tok::KwAnd: return "and";
        case Tok::KwAs: return "as";
        case Tok::KwAssert: return "assert";
        case Tok::KwAsync: return "async";
        case Tok::KwAwait: return "await";
        case Tok::KwBreak: return "break";
        case Tok::KwClass: return "class";
        case Tok::KwContinue: return "continue";
        case Tok::KwDef: return "def";
        case Tok::KwDel: return "del";
        case Tok::KwElif: return "elif";
        case Tok::KwElse: return "else";
        case Tok::KwExcept: return "except";
        case Tok::KwFinally: return "finally";
        case Tok::KwFor: return "for";
        case Tok::KwFrom: return "from";
        case Tok::KwGlobal: return "global";
        case Tok::KwIf: return "if";
        case Tok::KwImport: return "import";
        case Tok::KwIn: return "in";
        case Tok::KwIs: return "is";
        case Tok::KwLambda: return "lambda";
        case Tok::KwNonlocal: return "nonlocal";
        case Tok::KwNot: return "not";
        case Tok::KwOr: return "or";
        case Tok::KwPass: return "pass";
        case Tok::KwRaise: return "raise";
        case Tok::KwReturn: return "return";
        case Tok::KwTry: return "try";
        case Tok::KwWhile: return "while";
        case Tok::KwWith: return "with";
        case Tok::KwYield: return "yield";
    }
    return "token";
}

}  // namespace zorvan::pyparse
