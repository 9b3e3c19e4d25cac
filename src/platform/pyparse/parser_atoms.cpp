// Atoms with structure: strings and f-strings, parenthesised forms, list,
// set and dict displays, and comprehensions.
#include "platform/pyparse/parser_impl.hpp"

namespace zorvan::pyparse::detail {

// Adjacent string and f-string tokens form one expression spanning the first to the last; it is an
// FString node if any part is an f-string, and it carries kBytes if any part is bytes.
Expr Parser::strings() {
    const std::uint32_t s = cur().start;
    bool any_bytes = false;
    bool any_text = false;
    bool any_f = false;
    while (kind() == Tok::String || kind() == Tok::FStringStart) {
        if (kind() == Tok::String) {
            if (cur().flags & kFlagBytes) {
                any_bytes = true;
            } else {
                any_text = true;
            }
            advance();
        } else {
            any_f = true;
            any_text = true;
            bool unused = false;
            fstring(&unused);
            if (failed_) break;
        }
    }
    // Bytes mixed with any text part, such as b"a" "b", is reported and the node is still built.
    if (any_bytes && any_text) report(s, prev_end(), "cannot mix bytes and nonbytes literals");
    Expr e = mk(any_f ? EK::FString : EK::Constant, s, prev_end());
    if (any_bytes) e.flags |= kBytes;
    return e;
}

// Walks from FStringStart to FStringEnd, skipping literal middles and parsing each '{' as a field;
// any other token means the field or string was left open. The bool argument is not used.
void Parser::fstring(bool*) {
    advance();  // FStringStart
    for (;;) {
        switch (kind()) {
            case Tok::FStringMiddle:
                advance();
                break;
            case Tok::LBrace:
                fstring_field(false);
                if (failed_) return;
                break;
            case Tok::FStringEnd:
                advance();
                return;
            default:
                fail("f-string: expecting '}'");
                return;
        }
    }
}

void Parser::fstring_field(bool nested) {
    advance();  // '{'
    // A field that starts with a closer or a literal, as in f"{}" or f"{!r}", has no expression.
    switch (kind()) {
        case Tok::RBrace:
        case Tok::Exclamation:
        case Tok::Colon:
        case Tok::Equal:
        case Tok::FStringMiddle:
        case Tok::FStringEnd:
            fail("f-string: valid expression required before '}'");
            return;
        default:
            break;
    }
    if (kind() == Tok::KwYield) {
        yield_expr();
    } else {
        star_expressions(false);
    }
    if (failed_) return;
    // A '=' after the expression is the self-documenting form, f"{x=}".
    if (kind() == Tok::Equal) {
        // CPython 3.12 cannot build the tree of a self-documenting field
        // inside a format spec; such a module never compiles.
        if (nested) report(cur().start, cur().end, "f-string: '=' is not supported inside a format spec");
        advance();
    }
    if (accept(Tok::Exclamation)) {
        if (kind() != Tok::Name) {
            fail("f-string: missing conversion character");
            return;
        }
        // The conversion name must touch the '!': f"{x!r}" passes, f"{x! r}" fails, and only s, r
        // and a are accepted.
        if (cur().flags & kFlagSpaceBefore) {
            fail("f-string: conversion type must come right after the exclamation mark");
            return;
        }
        const std::string_view conv = text_of(cur());
        if (conv != "s" && conv != "r" && conv != "a") {
            fail("f-string: invalid conversion character: expected 's', 'r', or 'a'");
            return;
        }
        advance();
    }
    // A format spec mixes literal middles and nested fields, e.g. f"{x:{w}.{p}}"; each nested
    // field is entered under a DepthGuard so nesting depth stays bounded.
    if (accept(Tok::Colon)) {
        for (;;) {
            if (kind() == Tok::FStringMiddle) {
                advance();
            } else if (kind() == Tok::LBrace) {
                DepthGuard guard(*this);
                if (!guard.ok) return;
                fstring_field(true);
                if (failed_) return;
            } else {
                break;
            }
        }
    }
    if (!accept(Tok::RBrace)) fail("f-string: expecting '}'");
}

// The '(' can open an empty tuple "()", a yield, a generator "(x for ...)", a tuple once a comma
// appears, or a plain parenthesised expression; every result is marked kParen, which brace_atom
// checks for walrus keys.
Expr Parser::paren_atom(bool build) {
    const std::uint32_t s = cur().start;
    advance();
    if (kind() == Tok::RPar) {
        advance();
        Expr t = mk(EK::Tuple, s, prev_end());
        t.flags |= kParen;
        return t;
    }
    if (kind() == Tok::KwYield) {
        Expr y = yield_expr();
        if (!failed_) expect(Tok::RPar, "expected ')'");
        y.flags |= kParen;
        return y;
    }
    Expr first = star_named_expression(build);
    if (failed_) return first;
    // "async" only starts a comprehension when "for" follows it, so both tokens are checked.
    if (kind() == Tok::KwFor || (kind() == Tok::KwAsync && peek_kind() == Tok::KwFor)) {
        if (first.kind == EK::Starred)
            report(first.start, first.end, "iterable unpacking cannot be used in comprehension");
        comprehension_clauses();
        if (!failed_) expect(Tok::RPar, "expected ')'");
        Expr g = mk(EK::GenExp, s, prev_end());
        g.flags |= kParen;
        return g;
    }
    if (kind() == Tok::Comma) {
        Expr t = mk(EK::Tuple, s, first.end);
        absorb(t, first);
        while (accept(Tok::Comma)) {
            // A ')' right after a comma ends the tuple, so "(a,)" has one element.
            if (kind() == Tok::RPar) break;
            const Expr e = star_named_expression(false);
            absorb(t, e);
            if (failed_) return t;
        }
        expect(Tok::RPar, "expected ')'");
        t.start = s;
        t.end = prev_end();
        t.flags |= kParen;
        return t;
    }
    if (!expect(Tok::RPar, "expected ')'")) return first;
    // A lone starred item such as "(*a)" is reported, while "(*a,)" took the tuple path above.
    if (first.kind == EK::Starred) report(first.start, first.end, "cannot use starred expression here");
    first.flags |= kParen;
    return first;
}

Expr Parser::list_atom() {
    const std::uint32_t s = cur().start;
    advance();
    Expr l = mk(EK::List, s, s);
    if (accept(Tok::RSqb)) {
        l.end = prev_end();
        return l;
    }
    const Expr first = star_named_expression(false);
    if (failed_) return l;
    if (kind() == Tok::KwFor || (kind() == Tok::KwAsync && peek_kind() == Tok::KwFor)) {
        if (first.kind == EK::Starred)
            report(first.start, first.end, "iterable unpacking cannot be used in comprehension");
        comprehension_clauses();
        if (!failed_) expect(Tok::RSqb, "expected ']'");
        return mk(EK::ListComp, s, prev_end());
    }
    absorb(l, first);
    while (accept(Tok::Comma)) {
        if (kind() == Tok::RSqb) break;
        const Expr e = star_named_expression(false);
        absorb(l, e);
        if (failed_) return l;
    }
    expect(Tok::RSqb, "expected ']'");
    l.start = s;
    l.end = prev_end();
    return l;
}

// The first item decides the display: "{}" and a leading "**x" or "k: v" give a dict, anything
// else a set; a following for clause turns either into a comprehension.
Expr Parser::brace_atom() {
    const std::uint32_t s = cur().start;
    advance();
    if (accept(Tok::RBrace)) return mk(EK::Dict, s, prev_end());
    auto is_comp = [&] { return kind() == Tok::KwFor || (kind() == Tok::KwAsync && peek_kind() == Tok::KwFor); };
    auto dict_rest = [&]() -> Expr {
        while (!failed_ && accept(Tok::Comma)) {
            if (kind() == Tok::RBrace) break;
            if (accept(Tok::DoubleStar)) {
                binary(1, false);
            } else {
                expression(false);
                if (failed_) break;
                if (!expect(Tok::Colon, "expected ':'")) break;
                expression(false);
            }
        }
        if (!failed_) expect(Tok::RBrace, "expected '}'");
        return mk(EK::Dict, s, prev_end());
    };
    if (kind() == Tok::DoubleStar) {
        const std::uint32_t a = cur().start;
        advance();
        binary(1, false);
        if (failed_) return mk(EK::Dict, s, prev_end());
        if (is_comp()) {
            // "{**a for a in b}" fails the parse here.
            fail_at(a, prev_end(), "dict unpacking cannot be used in dict comprehension");
            return mk(EK::DictComp, s, prev_end());
        }
        return dict_rest();
    }
    const Expr first = star_named_expression(false);
    if (failed_) return mk(EK::Set, s, prev_end());
    if (kind() == Tok::Colon && first.kind != EK::Starred) {
        // An unparenthesised walrus key, "{x := 1: 2}", is invalid, while "{(x := 1): 2}" has
        // kParen and is a valid key.
        if (first.kind == EK::NamedExpr && !(first.flags & kParen)) {
            fail("invalid syntax");
            return mk(EK::Dict, s, prev_end());
        }
        advance();
        expression(false);
        if (failed_) return mk(EK::Dict, s, prev_end());
        if (is_comp()) {
            comprehension_clauses();
            if (!failed_) expect(Tok::RBrace, "expected '}'");
            return mk(EK::DictComp, s, prev_end());
        }
        return dict_rest();
    }
    if (is_comp()) {
        if (first.kind == EK::Starred)
            report(first.start, first.end, "iterable unpacking cannot be used in comprehension");
        comprehension_clauses();
        if (!failed_) expect(Tok::RBrace, "expected '}'");
        return mk(EK::SetComp, s, prev_end());
    }
    // Remaining set items; a '}' right after a comma allows a trailing comma.
    while (accept(Tok::Comma)) {
        if (kind() == Tok::RBrace) break;
        star_named_expression(false);
        if (failed_) return mk(EK::Set, s, prev_end());
    }
    expect(Tok::RBrace, "expected '}'");
    return mk(EK::Set, s, prev_end());
}

// Parses one or more for clauses, each with its target, 'in', an iterable and any number of 'if'
// filters. Iterables and filters are read at the disjunction level, so in "[x for x in a if b]"
// the 'if' starts a filter rather than a conditional expression. Returns false on failure, which
// callers here ignore in favour of failed_.
bool Parser::comprehension_clauses() {
    while (kind() == Tok::KwFor || (kind() == Tok::KwAsync && peek_kind() == Tok::KwFor)) {
        accept(Tok::KwAsync);
        advance();  // for
        const Expr t = target_list(Tok::KwIn, Tok::KwIn);
        if (failed_) return false;
        // Comprehension targets are checked by check_store as assignment targets.
        check_store(t, "assign to");
        if (!expect(Tok::KwIn, "expected 'in'")) return false;
        disjunction(false);
        if (failed_) return false;
        while (accept(Tok::KwIf)) {
            disjunction(false);
            if (failed_) return false;
        }
    }
    return true;
}

}  // namespace zorvan::pyparse::detail
