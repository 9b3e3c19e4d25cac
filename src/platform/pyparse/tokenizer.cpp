/*
 * Turns source text into a flat vector of Tokens and appends a SyntaxError for each lexical
 * problem it finds. Lexer::run is the single loop over the text. At each step it either scans
 * f-string literal text, measures indentation at the start of a line outside brackets, or skips
 * blanks, comments and line continuations before dispatching to the name, number, string or
 * operator scanners. The loop shares state between these scanners: the bracket stack (parens_,
 * paren_at_, depth_), the indentation stacks, the f-string mode stack and the line flags at_bol_
 * and line_has_tokens_. At the end of the text, eof closes whatever is still open and writes the
 * final Newline, Dedent and EndMarker tokens.
 */
#include "platform/pyparse/tokenizer.hpp"

#include <cstdio>
#include <cstring>

#include "platform/pyparse/tokenizer_impl.hpp"
#include "platform/pyparse/unicode.hpp"

namespace zorvan::pyparse::detail {

// Dispatches on length before comparing, so each word is compared against at most eight
// candidates. Only the hard keywords are recognised here. Soft keywords such as match, case and
// type come back as Tok::Name, and the parser checks them by their text.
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

// Returns a bit set where r=1, b=2, u=4 and f=8, or -1 when the text is not a valid prefix. For
// example "rb" or "bR" gives 3, "f" gives 8, an empty prefix gives 0, and "rr", "ub" and "bf" each
// give -1. A name longer than two characters can never be a prefix.
int string_prefix(const char* p, std::size_t len) {
    if (len > 2) return -1;
    int bits = 0;
    for (std::size_t i = 0; i < len; ++i) {
        int b = 0;
        switch (p[i]) {
            case 'r':
            case 'R':
                b = 1;
                break;
            case 'b':
            case 'B':
                b = 2;
                break;
            case 'u':
            case 'U':
                b = 4;
                break;
            case 'f':
            case 'F':
                b = 8;
                break;
            default:
                return -1;
        }
        if (bits & b) return -1;
        bits |= b;
    }
    if ((bits & 4) && bits != 4) return -1;   // u combines with nothing
    if ((bits & 2) && (bits & 8)) return -1;  // no bytes f-strings
    return bits;
}

void Lexer::run() {
    // Only the first NUL byte is reported. Any later NUL reaches op, which turns it into an Error
    // token without adding a message.
    if (const void* nul = std::memchr(s_.data(), 0, n_)) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - s_.data());
        error("source code cannot contain null bytes", at, at + 1);
    }
    // Skips a leading UTF-8 byte order mark, so token offsets still count from the true start of
    // the buffer.
    if (n_ >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF && static_cast<unsigned char>(s_[1]) == 0xBB &&
        static_cast<unsigned char>(s_[2]) == 0xBF) {
        pos_ = 3;
    }
    for (;;) {
        // While the innermost f-string is in literal text or in a format spec, fstring_literal
        // scans that text instead of the normal token rules.
        if (!modes_.empty()) {
            const Mode& m = modes_.back();
            if (m.kind == Mode::FStr || m.in_spec) {
                fstring_literal();
                continue;
            }
        }
        // Indentation is measured only at the start of a logical line. Inside brackets, line
        // breaks do not affect indentation.
        if (at_bol_ && depth_ == 0) {
            indentation();
        }
        // space_pending_ is set when a newline was skipped inside brackets. It carries that
        // newline into the whitespace flag of the next token.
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
                // A backslash counts as a line continuation only when a line break follows it
                // directly. Otherwise the backslash is reported, and line_has_tokens_ is set so
                // that a Newline still ends the line.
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
                // A continuation on the last line leaves nothing to continue, so EOF is reported
                // at the end of the text.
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
        // A line break inside brackets only marks whitespace. Outside brackets it ends the line,
        // but a Newline token is emitted only if the line held tokens, so blank and comment-only
        // lines produce none.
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
        // At the top level of an f-string replacement field, ':' switches to format-spec scanning
        // and '}' closes the field. Both are caught here, before the normal bracket handling could
        // treat them as ordinary tokens.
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
        // A '.' followed by a digit starts a number, so ".5" is scanned as one Number token rather
        // than a Dot.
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

// Tracks two widths. col advances a tab to the next multiple of 8, while alt counts every tab as a
// single column. A line must compare the same way under both widths. For example, a single tab
// gives col 8 and alt 1, while eight spaces give col 8 and alt 8. The cols are equal but the alts
// differ, so mixing the two across lines is reported as inconsistent.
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
            // A form feed resets both widths to zero.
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
    // When the indentation was split by a continuation, the level is the column where the first
    // continuation stood.
    if (cont_col != 0) col = alt = cont_col;
    at_bol_ = false;
    const int c = peek();
    // Blank and comment-only lines, and the end of the text, leave the indentation stack
    // unchanged.
    if (c == '#' || c == '\n' || c == '\r' || c < 0) return;  // blank line: no indentation change
    const std::uint32_t top = indents_[nindent_ - 1];
    const std::uint32_t alt_top = alt_indents_[nindent_ - 1];
    if (col == top) {
        if (alt != alt_top) error("inconsistent use of tabs and spaces in indentation", line_start, pos_);
    } else if (col > top) {
        // Past the depth limit the line is failed and no Indent is pushed.
        if (nindent_ > kMaxIndentDepth) {
            fail("too many levels of indentation", line_start, pos_);
            return;
        }
        // A deeper line must also be deeper under the tab-as-one width, or the two ways of
        // measuring would disagree.
        if (alt <= alt_top) error("inconsistent use of tabs and spaces in indentation", line_start, pos_);
        indents_[nindent_] = col;
        alt_indents_[nindent_] = alt;
        ++nindent_;
        emit(Tok::Indent, line_start, pos_);
    } else {
        // Emits one Dedent for each level the line closes. If the column then matches no outer
        // level, the error is reported after those Dedents have already been emitted.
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

// An f-string still open at the end of the text is reported once. All f-string modes are dropped,
// and depth_ goes back to the bracket depth recorded when the outermost one began.
void Lexer::eof() {
    if (!modes_.empty()) {
        fail("f-string: expecting '}'", n_, n_);
        const std::uint32_t base = modes_.front().depth;
        modes_.clear();
        depth_ = base;
        line_has_tokens_ = true;
    }
    // For an unclosed bracket, the error names the innermost open bracket and points at it. If
    // only overflowed brackets remain open, it names '(' at the end of the text. The Error token
    // lets the parser's fail() add no second message for the same spot.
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
    // Closes an unfinished last line, then emits one Dedent for each indentation level still open,
    // so every Indent the parser saw is balanced.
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
    // Only an ASCII word that is a valid prefix and is directly followed by a quote starts a
    // string. So rb'x' is one String token, while xb'x' is a Name followed by a separate String.
    if ((q == '"' || q == '\'') && !non_ascii) {
        const int prefix = string_prefix(s_.data() + a, pos_ - a);
        if (prefix >= 0) {
            string(a, prefix, space);
            return;
        }
    }
    const std::uint8_t flags = space ? kFlagSpaceBefore : 0;
    // A non-ASCII word is decoded one code point at a time. The first code point must be an
    // identifier start and the rest identifier continues. On the first failure, a single Error
    // token covers the whole word.
    if (non_ascii) {
        std::size_t i = a;
        bool first = true;
        while (i < pos_) {
            std::size_t len = 1;
            const std::uint32_t cp = decode_utf8(s_, i, &len);
            if (first ? !is_identifier_start(cp) : !is_identifier_continue(cp)) {
                char buf[64];
                // Control, DEL, C1, no-break space and BOM code points are shown by number only.
                // Other code points are shown both as characters and by number.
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

void Lexer::open_bracket(char c, Tok k, bool space) {
    // Past the bracket limit, openers are not pushed onto the stack. Each becomes an Error token
    // counted in overflow_, and only the first one is reported.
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
    // floor is the depth of the innermost replacement field. It stops a closer inside that field
    // from popping the field's own brace.
    const std::size_t floor = modes_.empty() ? 0 : modes_.back().kind == Mode::Field ? modes_.back().depth : 0;
    // While overflowed openers are outstanding, each closer of any kind cancels one of them and
    // becomes an Error token.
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
    fail(
        std::string("closing parenthesis '") + c + "' does not match opening parenthesis '" + parens_[depth_ - 1] + "'",
        pos_, pos_ + 1);
    // Recover: a missing closer pops two levels, a wrong one pops one; the
    // brace of a replacement field is never popped here.
    if (depth_ > floor) {
        // For a mismatched closer, if the bracket one level out matches, both levels are popped:
        // in "( [ )" the ')' closes '(' and drops the unclosed '['. Otherwise, as in "( ]", only
        // one level is popped.
        if (depth_ >= 2 && depth_ - 1 > floor && parens_[depth_ - 2] == open) {
            depth_ -= 2;
        } else {
            --depth_;
        }
    }
    ++pos_;
}

// Operators are matched longest first, up to three characters, using c1 and c2 as lookahead. For
// example "**=" wins over "**", which wins over "*".
void Lexer::op(int c, bool space) {
    const std::uint8_t f = space ? kFlagSpaceBefore : 0;
    const int c1 = peek(1);
    const int c2 = peek(2);
    auto put = [&](Tok k, std::size_t len) {
        emit(k, pos_, pos_ + len, f);
        pos_ += len;
    };
    switch (c) {
        case '(':
            return open_bracket('(', Tok::LPar, space);
        case '[':
            return open_bracket('[', Tok::LSqb, space);
        case '{':
            return open_bracket('{', Tok::LBrace, space);
        case ')':
            return close_bracket(')', Tok::RPar, space);
        case ']':
            return close_bracket(']', Tok::RSqb, space);
        case '}':
            return close_bracket('}', Tok::RBrace, space);
        case ':':
            return c1 == '=' ? put(Tok::ColonEqual, 2) : put(Tok::Colon, 1);
        case ',':
            return put(Tok::Comma, 1);
        case ';':
            return put(Tok::Semi, 1);
        case '.':
            return (c1 == '.' && c2 == '.') ? put(Tok::Ellipsis, 3) : put(Tok::Dot, 1);
        case '+':
            return c1 == '=' ? put(Tok::PlusEqual, 2) : put(Tok::Plus, 1);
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
        case '%':
            return c1 == '=' ? put(Tok::PercentEqual, 2) : put(Tok::Percent, 1);
        case '&':
            return c1 == '=' ? put(Tok::AmperEqual, 2) : put(Tok::Amper, 1);
        case '|':
            return c1 == '=' ? put(Tok::VBarEqual, 2) : put(Tok::VBar, 1);
        case '^':
            return c1 == '=' ? put(Tok::CircumflexEqual, 2) : put(Tok::Circumflex, 1);
        case '@':
            return c1 == '=' ? put(Tok::AtEqual, 2) : put(Tok::At, 1);
        case '~':
            return put(Tok::Tilde, 1);
        case '=':
            return c1 == '=' ? put(Tok::EqEqual, 2) : put(Tok::Equal, 1);
        case '!':
            return c1 == '=' ? put(Tok::NotEqual, 2) : put(Tok::Exclamation, 1);
        case '<':
            if (c1 == '<') return c2 == '=' ? put(Tok::LeftShiftEqual, 3) : put(Tok::LeftShift, 2);
            return c1 == '=' ? put(Tok::LessEqual, 2) : put(Tok::Less, 1);
        case '>':
            if (c1 == '>') return c2 == '=' ? put(Tok::RightShiftEqual, 3) : put(Tok::RightShift, 2);
            return c1 == '=' ? put(Tok::GreaterEqual, 2) : put(Tok::Greater, 1);
        default:
            break;
    }
    char buf[64];
    if (c == 0) {
        emit(Tok::Error, pos_, pos_ + 1);  // reported once for the whole text
        ++pos_;
        return;
    }
    // Control characters and DEL are shown by number only. Other unknown bytes are shown both as a
    // character and by number.
    if (c < 0x20 || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "invalid non-printable character U+%04X", c);
    } else {
        std::snprintf(buf, sizeof buf, "invalid character '%c' (U+%04X)", c, c);
    }
    fail(buf, pos_, pos_ + 1);
    ++pos_;
}

}  // namespace zorvan::pyparse::detail

namespace zorvan::pyparse {

void tokenize(std::string_view text, std::vector<Token>& tokens, std::vector<SyntaxError>& errors) {
    detail::Lexer lexer(text, tokens, errors);
    lexer.run();
}

}  // namespace zorvan::pyparse
