// Literals: numbers, strings and bytes with their escapes, and the literal
// parts of f-strings.
#include <algorithm>
#include <cstdio>

#include "platform/pyparse/tokenizer_impl.hpp"

namespace zorvan::pyparse::detail {

// After a number: a following identifier character is an error, except for
// the keywords that may legally follow a number ("1if x else y").
bool Lexer::end_of_number(int c, const char* kind, std::size_t start) {
    // pos_ is just past c's position when c was consumed; callers pass the
    // character at pos_ without consuming it.
    auto ahead = [&](const char* word) {
        // ahead compares word with the characters after c, starting at peek(1), because c itself
        // sits at peek(0); for "1and", c is 'a' and "nd" must follow.
        for (std::size_t i = 0; word[i]; ++i) {
            if (peek(1 + i) != static_cast<unsigned char>(word[i])) return false;
        }
        return true;
    };
    bool ok = false;
    // Only the start of each keyword that may follow a number is checked; on a match the number
    // ends before c, so in "1or x" the Number spans just "1".
    switch (c) {
        case 'a':
            ok = ahead("nd");
            break;
        case 'e':
            ok = ahead("lse");
            break;
        case 'f':
            ok = ahead("or");
            break;
        case 'i':
            // Any of if, in or is is accepted after 'i'; only the second letter is checked.
            ok = peek(1) == 'f' || peek(1) == 'n' || peek(1) == 's';
            break;
        case 'o':
            ok = ahead("r");
            break;
        case 'n':
            ok = ahead("ot");
            break;
        default:
            break;
    }
    // A non-identifier c, such as ')' or a space, ends the number cleanly. Otherwise the whole
    // identifier run is taken into the error, so "1abc" yields one Error token over all four
    // characters.
    if (ok || !is_id_char(c)) return true;
    while (is_id_char(peek())) ++pos_;
    fail(std::string("invalid ") + kind + " literal", start, pos_);
    return false;
}

// Digits with single underscores between them; pos_ is at the first digit.
// On return *c is the first character after them.
bool Lexer::decimal_tail(std::size_t start, int* c) {
    // Example: "1_000" reads "1", sees '_' followed by '0', skips the underscore, reads "000" and
    // stops at whatever follows.
    for (;;) {
        while (is_digit(peek())) ++pos_;
        if (peek() != '_') break;
        // An underscore not followed by a digit, as in "1__0" or "1_", is an error. The rest of
        // the identifier run is included in its range, so lexing resumes after it.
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

// Reads a decimal, float, imaginary, hexadecimal, octal or binary literal starting at pos_. It
// emits either one Number token, carrying the float, imaginary and space flags, or one Error
// token.
void Lexer::number(bool space) {
    const std::size_t a = pos_;
    std::uint8_t flags = space ? kFlagSpaceBefore : 0;
    // radix handles the prefixed forms. It skips the two-character prefix, then reads groups of
    // digits, each optionally preceded by one underscore, as in "0x_ff_00".
    auto radix = [&](auto digit_ok, const char* kind, bool check_decimal_digit) {
        pos_ += 2;
        for (;;) {
            if (peek() == '_') ++pos_;
            const int c = peek();
            // A group must start with a valid digit, so "0x", "0x_" and "0b__1" fail here.
            if (!digit_ok(c)) {
                // Octal and binary name the stray decimal digit, so "0o8" gives "invalid digit '8'
                // in octal literal". Hexadecimal passes false because every decimal digit is
                // already a hex digit.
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
        // A decimal digit right after the last group, as in "0b102", also gets the message that
        // names the digit.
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
    // A leading 0 starts either a prefixed literal or a run of zeros. A nonzero digit after the
    // zeros is allowed only in a float or imaginary literal, so "007" fails while "007.5", "007e1"
    // and "07j" pass.
    if (c == '0') {
        const int x = peek(1);
        if (x == 'x' || x == 'X') return radix([](int d) { return is_hex(d); }, "hexadecimal", false);
        if (x == 'o' || x == 'O') return radix([](int d) { return d >= '0' && d <= '7'; }, "octal", true);
        if (x == 'b' || x == 'B') return radix([](int d) { return d == '0' || d == '1'; }, "binary", true);
        bool nonzero = false;
        // Consumes zeros and single underscores between digits, as in "0_0"; c ends as the first
        // character that is not a zero.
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
            fail("leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers", a,
                 pos_);
            return;
        } else {
            // Only zeros, such as "0" or "00", make a plain integer literal.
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
    // Fraction digits are optional, so "1." is a valid float. c is read again in case decimal_tail
    // did not run.
    if (fraction) {
        flags |= kFlagFloat;
        if (is_digit(peek()) && !decimal_tail(a, &c)) return;
        c = peek();
    }
    if (c == 'e' || c == 'E') {
        // e_at keeps the position of the 'e', so the Number can end before it when no exponent
        // follows.
        const std::size_t e_at = pos_;
        int d = peek(1);
        // A sign must be followed by a digit. "1e+" and "1e-x" fail with a range that ends just
        // after the sign.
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
        // An exponent makes the literal a float even without a fraction, as in "1e5".
        flags |= kFlagFloat;
        if (!decimal_tail(a, &c)) return;
    }
    // The imaginary suffix may follow any decimal form. "3j", "1.5j" and "2e3j" all reach this
    // point, and the last two are also flagged as float.
    if (c == 'j' || c == 'J') {
        ++pos_;
        flags |= kFlagImaginary;
        if (end_of_number(peek(), "imaginary", a)) emit(Tok::Number, a, pos_, flags);
        return;
    }
    if (end_of_number(c, "decimal", a)) emit(Tok::Number, a, pos_, flags);
}

// Checks the escapes in the body range [a, b) of a string, bytes or f-string part. It records at
// most one error and stops there, and it emits no token, so the literal keeps its own token.
void Lexer::check_escapes(std::size_t a, std::size_t b, bool bytes, bool raw) {
    auto bad = [&](const char* what, std::size_t at, std::size_t to) {
        error(bytes ? std::string("(value error) ") + what : std::string("(unicode error) ") + what, at, to);
    };
    for (std::size_t i = a; i < b; ++i) {
        const unsigned char c = static_cast<unsigned char>(s_[i]);
        // Bytes may not contain non-ASCII characters even in raw form, which is why raw bytes are
        // still scanned. The error covers the whole body.
        if (c >= 0x80 && bytes) {
            error("bytes can only contain ASCII literal characters", a, b);
            return;
        }
        // Raw literals need only the ASCII check above.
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
            // \N needs a non-empty name between braces inside the body; the text of the name is
            // not checked.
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
        // Reads up to need hex digits, stopping at the end of the body or at the first non-hex
        // character. In a string body, "\x4" is reported as a truncated escape over those three
        // characters.
        for (; k < need && i + 2 + k < b && is_hex(static_cast<unsigned char>(s_[i + 2 + k])); ++k) {
            const char h = s_[i + 2 + k];
            // (h | 0x20) lowercases a letter, so 'A' and 'a' both map to 10.
            value = value * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if (k < need) {
            bad(msg, i, i + 2 + k);
            return;
        }
        // Eight hex digits fit in a uint32, but only values up to 0x10FFFF are code points, so
        // "\U00110000" is rejected.
        if (need == 8 && value > 0x10FFFF) {
            bad("illegal Unicode character", i, i + 10);
            return;
        }
        // Moves i to the last hex digit, so the loop's ++i steps past the whole escape.
        i += 1 + need;
    }
}

// Lexes a string, bytes or f-string literal. Its prefix, if any, begins at start, its opening
// quote is at pos_, and prefix holds the bits returned by string_prefix.
void Lexer::string(std::size_t start, int prefix, bool space) {
    const char q = s_[pos_];
    const bool triple = peek(1) == q && peek(2) == q;
    const std::size_t qlen = triple ? 3 : 1;
    const bool raw = prefix & 1;
    const bool bytes = prefix & 2;
    std::uint8_t flags = space ? kFlagSpaceBefore : 0;
    if (raw) flags |= kFlagRaw;
    // An f-string only emits FStringStart over the prefix and opening quotes and pushes an FStr
    // mode. Its body is read later by fstring_literal.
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
        // The bracket depth at the f-string's start is saved, so abandon_fstring can restore it.
        m.depth = static_cast<std::uint32_t>(depth_);
        modes_.push_back(m);
        return;
    }
    pos_ += qlen;
    const std::size_t body = pos_;
    // In triple-quoted literals a single or doubled quote is text; only three in a row close the
    // literal.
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
            // A backslash skips the next character, or a whole CRLF pair, so an escaped quote
            // never closes the literal. A backslash as the last character lets the loop report an
            // unterminated literal.
            pos_ += 1 + (pos_ + 1 < n_ ? std::max<std::size_t>(newline_len(pos_ + 1), 1) : 0);
        } else if ((c == '\n' || c == '\r') && !triple) {
            // Inside a replacement field, a stray quote equal to the f-string's
            // own quote most likely ends that f-string.
            if (!modes_.empty() && modes_.back().kind == Mode::Field && !modes_.back().triple) {
                // Only an unprefixed string with the same quote is taken as the f-string's own
                // closing quote, as in f"{x + " followed by a line break. The error points at that
                // quote, and lexing resumes right after it.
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
    // Escapes are checked between the quotes only; raw bytes are still checked for non-ASCII
    // characters.
    if (!raw || bytes) check_escapes(body, pos_ - qlen, bytes, raw);
    if (bytes) flags |= kFlagBytes;
    emit(Tok::String, start, pos_, flags);
}

// Drops the innermost f-string and every replacement field inside it.
void Lexer::abandon_fstring() {
    // Pops Field modes up to and including the nearest FStr. If there is none, the stack ends
    // empty and depth_ is left unchanged.
    while (!modes_.empty()) {
        const Mode m = modes_.back();
        modes_.pop_back();
        if (m.kind == Mode::FStr) {
            // Restoring depth_ drops the '{' entries that the abandoned fields pushed onto the
            // bracket stack.
            depth_ = m.depth;
            return;
        }
    }
}

// Reads literal text for the innermost mode, which is an f-string body for an FStr or a format
// spec for a Field. It stops at the next token boundary and returns, so the caller can lex what
// follows.
void Lexer::fstring_literal() {
    Mode& m = modes_.back();
    const bool spec = m.kind == Mode::Field;
    const char q = m.quote;
    const bool triple = m.triple;
    const bool raw = m.raw;
    std::size_t a = pos_;
    // flush emits the pending text since a as one FStringMiddle, checks its escapes unless raw,
    // and starts the next piece at pos_. Doubled braces stay in the text as written.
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
            // The error range starts at the prefix of the innermost enclosing f-string.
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
            // A quote inside a format spec ends the f-string while its field is still open. The
            // field is popped and depth_ goes back to its value before the '{'. The FStr is then
            // on top, so the next call sees the quote again and emits FStringEnd.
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
                // The Field mode stays on the stack; only in_spec changes.
                m.in_spec = false;
                return;
            }
            // In a triple-quoted f-string a line break is plain text, and CRLF is one step.
            pos_ += newline_len(pos_);
            continue;
        }
        if (c == '\\') {
            const int d = peek(1);
            // A \N{...} name is skipped whole so that its braces do not open a field. The scan
            // stops at the closing brace, the quote or a line break.
            if (!raw && d == 'N' && peek(2) == '{') {
                pos_ += 3;
                while (pos_ < n_ && s_[pos_] != '}' && s_[pos_] != q && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
                if (peek() == '}') ++pos_;
                continue;
            }
            // For "\{" only the backslash is skipped, so the next pass still treats the brace as a
            // field start. A trailing backslash falls through to the end-of-text case.
            if (d == '{' || d == '}' || d < 0) {
                ++pos_;
                continue;
            }
            pos_ += 1 + std::max<std::size_t>(newline_len(pos_ + 1), 1);
            continue;
        }
        if (c == '{') {
            // In the body "{{" is a literal brace; in a format spec every '{' opens a nested
            // field.
            if (!spec && peek(1) == '{') {
                pos_ += 2;
                continue;
            }
            flush();
            // nesting counts format-spec levels: a field in the body is 0 and a field in its spec
            // is 1. A level of 3 or more is reported, but the field is still opened.
            const std::uint8_t nesting = spec ? static_cast<std::uint8_t>(m.nesting + 1) : 0;
            if (depth_ >= kMaxBracketDepth) {
                fail("too many nested parentheses", pos_, pos_ + 1);
                abandon_fstring();
                ++pos_;
                return;
            }
            emit(Tok::LBrace, pos_, pos_ + 1);
            // The '{' goes onto the bracket stack like any other bracket, so depth_ and the
            // Field's depth include it.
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
        // In the body "}}" is a literal brace. A single '}' is reported and then skipped, so it is
        // not part of any FStringMiddle.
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
            // depth_ returns to its value before the field's '{'. After the pop, lexing continues
            // in the enclosing body or spec.
            depth_ = m.depth - 1;
            modes_.pop_back();
            return;
        }
        ++pos_;
    }
}

}  // namespace zorvan::pyparse::detail
