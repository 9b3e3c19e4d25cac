// The match statement and its patterns.
#include "platform/pyparse/parser_impl.hpp"

namespace zorvan::pyparse::detail {

// "match" starts a match statement when an expression can follow it and the
// logical line ends with ':'; a simple statement never ends that way.
bool Parser::looks_like_match() {
    // "match" is an ordinary Name token, so it is recognised by its text. It also needs a
    // following token that can begin an subject expression, and an Error token is ruled out
    // explicitly.
    if (text_of(cur()) != "match") return false;
    const Tok next = peek_kind();
    if (!starts_expression(next) || next == Tok::Error) return false;
    // Several statements of one logical line ("match a; match b; ...") share
    // the scan, so the work stays linear.
    if (i_ >= match_scan_end_) {
        // Starts from EndMarker, so a line with nothing after "match" can never end in a colon.
        Tok last = Tok::EndMarker;
        std::size_t j = i_ + 1;
        // Scans to the end of the logical line and remembers the kind of its last token.
        for (; j < toks_.size(); ++j) {
            const Tok k = toks_[j].kind;
            if (k == Tok::Newline || k == Tok::EndMarker) break;
            last = k;
        }
        // Caches where the scan stopped. Later calls for tokens before that point reuse the result
        // instead of rescanning the line.
        match_scan_end_ = j;
        match_scan_last_ = last;
    }
    // The test looks at the whole logical line. For example "match x:" gives true, while "match
    // (x)" gives false and is parsed as a call expression.
    return match_scan_last_ == Tok::Colon;
}

void Parser::match_statement(Build b) {
    const std::uint32_t s = cur().start;
    advance();  // match
    // The subject is parsed only for syntax, and no expression nodes are built for it.
    const Expr first = star_named_expression(false);
    if (failed_) return;
    // A comma makes the subject a tuple, and a trailing comma before ':' is accepted, as in "match
    // a, :".
    if (kind() == Tok::Comma) {
        while (accept(Tok::Comma)) {
            if (kind() == Tok::Colon) break;
            star_named_expression(false);
            if (failed_) return;
        }
    } else if (first.kind == EK::Starred) {
        fail("invalid syntax");
        return;
    }
    if (!expect(Tok::Colon, "expected ':'")) return;
    if (!expect(Tok::Newline, "expected a newline")) return;
    // Uses report, which does not set failed_, so the caller does not run recover. The following
    // lines are then parsed as ordinary statements.
    if (kind() != Tok::Indent) {
        report(cur().start, cur().end, "expected an indented block after 'match' statement");
        stmt_node(b, NodeKind::OtherStmt, s);
        return;
    }
    advance();
    while (kind() != Tok::Dedent && kind() != Tok::EndMarker) {
        const std::size_t before = i_;
        // Each case gets fresh error state, so every case block can report its own first error.
        failed_ = false;
        stmt_error_ = false;
        if (!at_soft_keyword("case")) {
            report(cur().start, cur().end, "expected 'case' block");
            // A stray statement in the match body is reported and then parsed without building
            // nodes. Because statement() resets the error state at its start, the stray statement
            // can still report its own first error.
            statement(Build::None);
        } else {
            advance();
            case_patterns();
            // An optional guard follows the patterns, as in "case x if x > 0:".
            if (!failed_ && accept(Tok::KwIf)) named_expression(false);
            if (!failed_) block(Build::None, "'case' statement");
            if (failed_) recover();
            failed_ = false;
        }
        // Skips one token whenever an iteration consumed nothing, so the loop always ends.
        if (i_ == before) advance();
    }
    accept(Tok::Dedent);
    // A single OtherStmt node spans the whole match statement. Its case bodies are parsed with
    // Build::None, so they add no children.
    stmt_node(b, NodeKind::OtherStmt, s);
}

// Follows the same star rule as the subject. "case *rest:" fails, while "case a, *rest:" is
// accepted, and a trailing comma may come before ':' or a guard.
void Parser::case_patterns() {
    bool star = false;
    maybe_star_pattern(&star);
    if (failed_) return;
    if (kind() == Tok::Comma) {
        while (accept(Tok::Comma)) {
            if (kind() == Tok::Colon || kind() == Tok::KwIf) break;
            maybe_star_pattern(&star);
            if (failed_) return;
        }
    } else if (star) {
        fail("invalid syntax");
    }
}

void Parser::maybe_star_pattern(bool* was_star) {
    *was_star = false;
    // The "*name" form is consumed here without any '_' check. was_star is set even if the name is
    // missing, so callers must check failed_ first.
    if (kind() == Tok::Star) {
        advance();
        expect(Tok::Name, "expected a name after '*'");
        *was_star = true;
        return;
    }
    pattern();
}

void Parser::capture_target() {
    if (kind() != Tok::Name) {
        fail("expected a name");
        return;
    }
    // Reports a '_' target but still consumes it, so parsing goes on.
    if (text_of(cur()) == "_") report(cur().start, cur().end, "cannot use '_' as a target");
    advance();
}

void Parser::pattern() {
    DepthGuard guard(*this);
    // Returns without consuming any token when the nesting guard refuses to go deeper.
    if (!guard.ok) return;
    closed_pattern();
    while (!failed_ && accept(Tok::VBar)) closed_pattern();
    // The 'as' capture applies to the whole or-pattern parsed just above.
    if (!failed_ && accept(Tok::KwAs)) capture_target();
}

void Parser::signed_number_pattern() {
    // Accepts "N", "-N" and complex forms such as "-1 + 2j" and "1 - 2j".
    accept(Tok::Minus);
    if (kind() != Tok::Number) {
        fail("expected a number");
        return;
    }
    const Token real = cur();
    advance();
    // Only a following '+' or '-' makes this a complex literal.
    if (kind() != Tok::Plus && kind() != Tok::Minus) return;
    // These two checks report misplaced parts without stopping the parse. "1j + 2j" is reported at
    // the first part, and "1 + 2" at the second.
    if (real.flags & kFlagImaginary) report(real.start, real.end, "real number required in complex literal");
    advance();
    if (kind() != Tok::Number) {
        fail("expected a number");
        return;
    }
    if (!(cur().flags & kFlagImaginary)) report(cur().start, cur().end, "imaginary number required in complex literal");
    advance();
}

void Parser::closed_pattern() {
    switch (kind()) {
        case Tok::Minus:
        case Tok::Number:
            signed_number_pattern();
            return;
        case Tok::String:
        case Tok::FStringStart:
            strings();
            return;
        case Tok::KwNone:
        case Tok::KwTrue:
        case Tok::KwFalse:
            advance();
            return;
        // Covers capture names, dotted value names and class patterns. A '(' after the (possibly
        // dotted) name starts the class pattern's arguments.
        case Tok::Name:
            advance();
            while (accept(Tok::Dot)) {
                if (!expect(Tok::Name, "expected a name after '.'")) return;
            }
            if (kind() == Tok::LPar) class_pattern_args();
            return;
        // "()" is an empty sequence, "(p)" is a group, and "(p,)" or "(p, q)" is a sequence.
        // "(*x)" is rejected.
        case Tok::LPar: {
            advance();
            if (accept(Tok::RPar)) return;
            bool star = false;
            maybe_star_pattern(&star);
            if (failed_) return;
            if (kind() == Tok::Comma) {
                sequence_pattern(Tok::RPar);
                return;
            }
            if (star) {
                fail("invalid syntax");
                return;
            }
            expect(Tok::RPar, "expected ')'");
            return;
        }
        // A bracketed pattern is always a sequence, so "[*x]" and "[p]" are both accepted.
        // sequence_pattern stops at once when no comma follows.
        case Tok::LSqb:
            advance();
            if (accept(Tok::RSqb)) return;
            {
                bool star = false;
                maybe_star_pattern(&star);
            }
            if (failed_) return;
            sequence_pattern(Tok::RSqb);
            return;
        case Tok::LBrace:
            mapping_pattern();
            return;
        default:
            fail("expected a pattern");
            return;
    }
}

// The rest of a sequence pattern after its first element.
void Parser::sequence_pattern(Tok close) {
    while (accept(Tok::Comma)) {
        // Permits a trailing comma before the closing bracket.
        if (kind() == close) break;
        bool star = false;
        maybe_star_pattern(&star);
        if (failed_) return;
    }
    expect(close, close == Tok::RPar ? "expected ')'" : "expected ']'");
}

void Parser::mapping_pattern() {
    advance();  // '{'
    // Keys are literals or dotted names. A bare name key such as "x" fails, because it would be a
    // capture rather than a value.
    while (kind() != Tok::RBrace) {
        // "**rest" must come last. After it and an optional comma, only '}' is accepted, so in
        // "{**r, 'a': 1}" parsing stops at 'a'.
        if (accept(Tok::DoubleStar)) {
            capture_target();
            if (failed_) return;
            accept(Tok::Comma);
            break;
        }
        switch (kind()) {
            case Tok::Minus:
            case Tok::Number:
                signed_number_pattern();
                break;
            case Tok::String:
            case Tok::FStringStart:
                strings();
                break;
            case Tok::KwNone:
            case Tok::KwTrue:
            case Tok::KwFalse:
                advance();
                break;
            case Tok::Name:
                advance();
                if (kind() != Tok::Dot) {
                    fail("invalid syntax");
                    return;
                }
                while (accept(Tok::Dot)) {
                    if (!expect(Tok::Name, "expected a name after '.'")) return;
                }
                break;
            default:
                fail("expected a mapping pattern key");
                return;
        }
        if (failed_) return;
        if (!expect(Tok::Colon, "expected ':'")) return;
        pattern();
        if (failed_) return;
        // Without a comma the mapping must close here.
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RBrace, "expected '}'");
}

void Parser::class_pattern_args() {
    advance();  // '('
    bool keyword = false;
    while (kind() != Tok::RPar) {
        // A Name directly followed by '=' marks a keyword pattern, as in "Point(x=0)". Both tokens
        // are consumed before the sub-pattern is parsed.
        if (kind() == Tok::Name && peek_kind() == Tok::Equal) {
            advance();
            advance();
            keyword = true;
            pattern();
        } else {
            // A positional pattern after a keyword pattern is reported, but still parsed.
            if (keyword) report(cur().start, cur().end, "positional patterns follow keyword patterns");
            pattern();
        }
        if (failed_) return;
        // A trailing comma is allowed because the loop re-checks for ')' after each comma.
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RPar, "expected ')'");
}

}  // namespace zorvan::pyparse::detail
