// Expressions: from star_expressions down to atoms, comprehensions, call
// arguments, subscripts, strings and f-strings.
#include "platform/pyparse/parser_impl.hpp"

namespace zorvan::pyparse::detail {
namespace {

Expr mk(EK k, std::uint32_t start, std::uint32_t end) {
    Expr e;
    e.kind = k;
    e.start = start;
    e.end = end;
    return e;
}

bool store_ok(const Expr& e) {
    switch (e.kind) {
        case EK::Name:
        case EK::Attribute:
        case EK::Subscript:
            return true;
        case EK::Starred:
        case EK::Tuple:
        case EK::List:
            return !(e.flags & kBadStore);
        default:
            return false;
    }
}

bool del_ok(const Expr& e) {
    switch (e.kind) {
        case EK::Name:
        case EK::Attribute:
        case EK::Subscript:
            return true;
        case EK::Tuple:
        case EK::List:
            return !(e.flags & kBadDel);
        default:
            return false;
    }
}

// Adds an element to a tuple or list value: keeps the first element that
// cannot be assigned to, and whether one cannot be deleted.
void absorb(Expr& seq, const Expr& e) {
    if (!store_ok(e) && !(seq.flags & kBadStore)) {
        seq.flags |= kBadStore;
        if ((e.kind == EK::Tuple || e.kind == EK::List || e.kind == EK::Starred) && (e.flags & kBadStore)) {
            seq.bad_kind = e.bad_kind;
            seq.bad_start = e.bad_start;
            seq.bad_end = e.bad_end;
        } else {
            seq.bad_kind = e.kind;
            seq.bad_start = e.start;
            seq.bad_end = e.end;
        }
    }
    if (!del_ok(e)) seq.flags |= kBadDel;
    seq.end = e.end;
}

Expr starred(std::uint32_t start, const Expr& inner) {
    Expr s = mk(EK::Starred, start, inner.end);
    if (!store_ok(inner) || inner.kind == EK::Starred) {
        s.flags |= kBadStore;
        if ((inner.kind == EK::Tuple || inner.kind == EK::List) && (inner.flags & kBadStore)) {
            s.bad_kind = inner.bad_kind;
            s.bad_start = inner.bad_start;
            s.bad_end = inner.bad_end;
        } else {
            s.bad_kind = inner.kind;
            s.bad_start = inner.start;
            s.bad_end = inner.end;
        }
    }
    return s;
}

int binary_precedence(Tok k) {
    switch (k) {
        case Tok::VBar: return 1;
        case Tok::Circumflex: return 2;
        case Tok::Amper: return 3;
        case Tok::LeftShift:
        case Tok::RightShift: return 4;
        case Tok::Plus:
        case Tok::Minus: return 5;
        case Tok::Star:
        case Tok::Slash:
        case Tok::DoubleSlash:
        case Tok::Percent:
        case Tok::At: return 6;
        default: return 0;
    }
}

}  // namespace

bool starts_expression(Tok k) {
    switch (k) {
        case Tok::Name:
        case Tok::Number:
        case Tok::String:
        case Tok::FStringStart:
        case Tok::LPar:
        case Tok::LSqb:
        case Tok::LBrace:
        case Tok::Minus:
        case Tok::Plus:
        case Tok::Tilde:
        case Tok::KwNot:
        case Tok::KwLambda:
        case Tok::KwAwait:
        case Tok::KwNone:
        case Tok::KwTrue:
        case Tok::KwFalse:
        case Tok::Ellipsis:
        case Tok::Star:
        case Tok::Error:
            return true;
        default:
            return false;
    }
}

const char* store_name(EK kind) {
    switch (kind) {
        case EK::Name: return "name";
        case EK::Attribute: return "attribute";
        case EK::Subscript: return "subscript";
        case EK::Starred: return "starred";
        case EK::Tuple: return "tuple";
        case EK::List: return "list";
        case EK::Call: return "function call";
        case EK::Constant: return "literal";
        case EK::True: return "True";
        case EK::False: return "False";
        case EK::None: return "None";
        case EK::Ellipsis: return "ellipsis";
        case EK::FString: return "f-string expression";
        case EK::Compare: return "comparison";
        case EK::Lambda: return "lambda";
        case EK::IfExp: return "conditional expression";
        case EK::Dict: return "dict literal";
        case EK::Set: return "set display";
        case EK::ListComp: return "list comprehension";
        case EK::SetComp: return "set comprehension";
        case EK::DictComp: return "dict comprehension";
        case EK::GenExp: return "generator expression";
        case EK::Await: return "await expression";
        case EK::Yield: return "yield expression";
        case EK::NamedExpr: return "named expression";
        default: return "expression";
    }
}

void Parser::check_store(const Expr& e, const char* context) {
    if (store_ok(e) || e.kind == EK::Error) return;
    const bool inner = (e.kind == EK::Tuple || e.kind == EK::List || e.kind == EK::Starred) && (e.flags & kBadStore);
    const EK k = inner ? e.bad_kind : e.kind;
    if (k == EK::Error) return;
    report(inner ? e.bad_start : e.start, inner ? e.bad_end : e.end,
           std::string("cannot ") + context + " " + store_name(k));
}

void Parser::check_del(const Expr& e) {
    if (del_ok(e) || e.kind == EK::Error) return;
    if (e.kind == EK::Starred) {
        report(e.start, e.end, "cannot delete starred");
        return;
    }
    report(e.start, e.end, std::string("cannot delete ") + store_name(e.kind));
}

Expr Parser::star_expressions(bool build) {
    Expr first = star_expression(build);
    if (failed_ || kind() != Tok::Comma) return first;
    Expr t = mk(EK::Tuple, first.start, first.end);
    absorb(t, first);
    while (accept(Tok::Comma)) {
        if (!starts_expression(kind())) break;
        const Expr e = star_expression(false);
        absorb(t, e);
        if (failed_) break;
    }
    t.end = prev_end();
    return t;
}

Expr Parser::star_expression(bool build) {
    if (kind() == Tok::Star) {
        const std::uint32_t s = cur().start;
        advance();
        const Expr inner = binary(1, false);
        return starred(s, inner);
    }
    return expression(build);
}

Expr Parser::star_named_expression(bool build) {
    if (kind() == Tok::Star) {
        const std::uint32_t s = cur().start;
        advance();
        const Expr inner = binary(1, false);
        return starred(s, inner);
    }
    return named_expression(build);
}

Expr Parser::named_expression(bool build) {
    if (kind() == Tok::Name && peek_kind() == Tok::ColonEqual) {
        const std::uint32_t s = cur().start;
        advance();
        advance();
        const Expr v = expression(false);
        return mk(EK::NamedExpr, s, v.end);
    }
    Expr e = expression(build);
    if (!failed_ && kind() == Tok::ColonEqual) {
        fail_at(e.start, e.end, std::string("cannot use assignment expressions with ") + store_name(e.kind));
    }
    return e;
}

Expr Parser::expression(bool build) {
    DepthGuard guard(*this);
    if (!guard.ok) return mk(EK::Error, cur().start, cur().end);
    if (kind() == Tok::KwLambda) return lambdef();
    Expr e = disjunction(build);
    if (failed_ || kind() != Tok::KwIf) return e;
    advance();
    disjunction(false);
    if (failed_) return mk(EK::IfExp, e.start, prev_end());
    if (!accept(Tok::KwElse)) {
        fail("expected 'else' after 'if' expression");
        return mk(EK::IfExp, e.start, prev_end());
    }
    const Expr orelse = expression(false);
    return mk(EK::IfExp, e.start, orelse.end);
}

Expr Parser::disjunction(bool build) {
    // or_test: and_test ('or' and_test)*; and_test: not_test ('and' not_test)*
    auto not_test = [&](bool b) -> Expr {
        if (kind() != Tok::KwNot) return comparison(b);
        const std::uint32_t s = cur().start;
        int count = 0;
        while (kind() == Tok::KwNot) {
            advance();
            ++count;
        }
        if (count > kMaxExpressionDepth) {
            fail_at(s, prev_end(), "too deeply nested expression");
            return mk(EK::Error, s, prev_end());
        }
        const Expr operand = comparison(false);
        return mk(EK::UnaryOp, s, operand.end);
    };
    auto and_test = [&](bool b) -> Expr {
        Expr left = not_test(b);
        while (!failed_ && kind() == Tok::KwAnd) {
            advance();
            const Expr right = not_test(false);
            left = mk(EK::BoolOp, left.start, right.end);
        }
        return left;
    };
    Expr left = and_test(build);
    while (!failed_ && kind() == Tok::KwOr) {
        advance();
        const Expr right = and_test(false);
        left = mk(EK::BoolOp, left.start, right.end);
    }
    return left;
}

Expr Parser::comparison(bool build) {
    Expr left = binary(1, build);
    for (;;) {
        if (failed_) return left;
        switch (kind()) {
            case Tok::Less:
            case Tok::Greater:
            case Tok::EqEqual:
            case Tok::GreaterEqual:
            case Tok::LessEqual:
            case Tok::NotEqual:
            case Tok::KwIn:
                advance();
                break;
            case Tok::KwIs:
                advance();
                accept(Tok::KwNot);
                break;
            case Tok::KwNot:
                if (peek_kind() != Tok::KwIn) return left;
                advance();
                advance();
                break;
            default:
                return left;
        }
        const Expr right = binary(1, false);
        left = mk(EK::Compare, left.start, right.end);
    }
}

Expr Parser::binary(int min_prec, bool build) {
    Expr left = factor(build);
    for (;;) {
        if (failed_) return left;
        const int p = binary_precedence(kind());
        if (p == 0 || p < min_prec) return left;
        advance();
        const Expr right = binary(p + 1, false);
        left = mk(EK::BinOp, left.start, right.end);
    }
}

Expr Parser::factor(bool build) {
    const Tok k = kind();
    if (k != Tok::Plus && k != Tok::Minus && k != Tok::Tilde) return power(build);
    const std::uint32_t s = cur().start;
    int count = 0;
    while (kind() == Tok::Plus || kind() == Tok::Minus || kind() == Tok::Tilde) {
        advance();
        ++count;
    }
    if (count > kMaxExpressionDepth) {
        // Long operator chains are read in a loop, but are bounded like any
        // other nesting.
        fail_at(s, prev_end(), "too deeply nested expression");
        return mk(EK::Error, s, prev_end());
    }
    const Expr operand = power(false);
    return mk(EK::UnaryOp, s, operand.end);
}

Expr Parser::power(bool build) {
    Expr e;
    if (kind() == Tok::KwAwait) {
        const std::uint32_t s = cur().start;
        advance();
        const Expr p = primary(false);
        e = mk(EK::Await, s, p.end);
    } else {
        e = primary(build);
    }
    if (failed_ || kind() != Tok::DoubleStar) return e;
    advance();
    DepthGuard guard(*this);
    if (!guard.ok) return e;
    const Expr right = factor(false);
    return mk(EK::BinOp, e.start, right.end);
}

Expr Parser::primary(bool build) {
    Expr e = atom(build);
    for (;;) {
        if (failed_) return e;
        switch (kind()) {
            case Tok::Dot: {
                advance();
                if (kind() != Tok::Name) {
                    fail("expected an attribute name after '.'");
                    return e;
                }
                const Token name = cur();
                advance();
                if (build) {
                    const NodeId object = materialize(e);
                    const NodeId id = add_node(NodeKind::Attribute, e.start, name.end);
                    tree_.nodes[static_cast<std::size_t>(id)].a = object;
                    tree_.nodes[static_cast<std::size_t>(id)].name = text_of(name);
                    e.node = id;
                }
                e.kind = EK::Attribute;
                e.flags = 0;
                e.end = name.end;
                break;
            }
            case Tok::LPar: {
                const std::uint32_t open = cur().start;
                NodeId id = kNoNode;
                if (build) {
                    const NodeId callee = materialize(e);
                    id = add_node(NodeKind::Call, e.start, cur().end);
                    tree_.nodes[static_cast<std::size_t>(id)].a = callee;
                }
                advance();
                arguments(open, true);
                e.kind = EK::Call;
                e.flags = 0;
                e.node = id;
                e.end = prev_end();
                if (id != kNoNode) tree_.nodes[static_cast<std::size_t>(id)].end = e.end;
                break;
            }
            case Tok::LSqb: {
                advance();
                slices();
                e.kind = EK::Subscript;
                e.flags = 0;
                e.node = kNoNode;
                e.end = prev_end();
                break;
            }
            default:
                return e;
        }
    }
}

Expr Parser::atom(bool build) {
    const Token& t = cur();
    switch (t.kind) {
        case Tok::Name: {
            Expr e = mk(EK::Name, t.start, t.end);
            if (build) {
                e.node = add_node(NodeKind::Name, t.start, t.end);
                tree_.nodes[static_cast<std::size_t>(e.node)].name = text_of(t);
            }
            advance();
            return e;
        }
        case Tok::Number:
            advance();
            return mk(EK::Constant, t.start, t.end);
        case Tok::String:
        case Tok::FStringStart:
            return strings();
        case Tok::KwNone:
            advance();
            return mk(EK::None, t.start, t.end);
        case Tok::KwTrue:
            advance();
            return mk(EK::True, t.start, t.end);
        case Tok::KwFalse:
            advance();
            return mk(EK::False, t.start, t.end);
        case Tok::Ellipsis:
            advance();
            return mk(EK::Ellipsis, t.start, t.end);
        case Tok::LPar:
            return paren_atom(build);
        case Tok::LSqb:
            return list_atom();
        case Tok::LBrace:
            return brace_atom();
        default:
            fail("expected an expression");
            return mk(EK::Error, t.start, t.start);
    }
}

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
    if (any_bytes && any_text) report(s, prev_end(), "cannot mix bytes and nonbytes literals");
    Expr e = mk(any_f ? EK::FString : EK::Constant, s, prev_end());
    if (any_bytes) e.flags |= kBytes;
    return e;
}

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
    if (kind() == Tok::KwFor || (kind() == Tok::KwAsync && peek_kind() == Tok::KwFor)) {
        if (first.kind == EK::Starred) report(first.start, first.end, "iterable unpacking cannot be used in comprehension");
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
        if (first.kind == EK::Starred) report(first.start, first.end, "iterable unpacking cannot be used in comprehension");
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
            fail_at(a, prev_end(), "dict unpacking cannot be used in dict comprehension");
            return mk(EK::DictComp, s, prev_end());
        }
        return dict_rest();
    }
    const Expr first = star_named_expression(false);
    if (failed_) return mk(EK::Set, s, prev_end());
    if (kind() == Tok::Colon && first.kind != EK::Starred) {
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
        if (first.kind == EK::Starred) report(first.start, first.end, "iterable unpacking cannot be used in comprehension");
        comprehension_clauses();
        if (!failed_) expect(Tok::RBrace, "expected '}'");
        return mk(EK::SetComp, s, prev_end());
    }
    while (accept(Tok::Comma)) {
        if (kind() == Tok::RBrace) break;
        star_named_expression(false);
        if (failed_) return mk(EK::Set, s, prev_end());
    }
    expect(Tok::RBrace, "expected '}'");
    return mk(EK::Set, s, prev_end());
}

bool Parser::comprehension_clauses() {
    while (kind() == Tok::KwFor || (kind() == Tok::KwAsync && peek_kind() == Tok::KwFor)) {
        accept(Tok::KwAsync);
        advance();  // for
        const Expr t = target_list(Tok::KwIn, Tok::KwIn);
        if (failed_) return false;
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

Expr Parser::target(bool starred_ok) {
    if (starred_ok && kind() == Tok::Star) {
        const std::uint32_t s = cur().start;
        advance();
        const Expr inner = target(false);
        return starred(s, inner);
    }
    return primary(false);
}

Expr Parser::target_list(Tok stop1, Tok stop2) {
    Expr first = target(true);
    if (failed_ || kind() != Tok::Comma) return first;
    Expr t = mk(EK::Tuple, first.start, first.end);
    absorb(t, first);
    while (accept(Tok::Comma)) {
        if (kind() == stop1 || kind() == stop2 || !starts_expression(kind())) break;
        const Expr e = target(true);
        absorb(t, e);
        if (failed_) break;
    }
    return t;
}

Expr Parser::lambdef() {
    const std::uint32_t s = cur().start;
    advance();
    if (kind() != Tok::Colon) parameters(true);
    if (failed_) return mk(EK::Lambda, s, prev_end());
    if (!expect(Tok::Colon, "expected ':'")) return mk(EK::Lambda, s, prev_end());
    const Expr body = expression(false);
    return mk(EK::Lambda, s, body.end);
}

Expr Parser::yield_expr() {
    const std::uint32_t s = cur().start;
    advance();
    if (accept(Tok::KwFrom)) {
        const Expr e = expression(false);
        return mk(EK::Yield, s, e.end);
    }
    if (starts_expression(kind()) && kind() != Tok::Error) {
        const Expr e = star_expressions(false);
        return mk(EK::Yield, s, e.end);
    }
    return mk(EK::Yield, s, prev_end());
}

void Parser::arguments(std::uint32_t, bool allow_genexp) {
    enum { Positional, Keyword, KeywordUnpack } state = Positional;
    int count = 0;
    while (kind() != Tok::RPar) {
        const Tok k = kind();
        if (k == Tok::Star) {
            advance();
            const std::uint32_t a = prev_end();
            expression(false);
            if (state == KeywordUnpack) {
                report(a, prev_end(), "iterable argument unpacking follows keyword argument unpacking");
            }
        } else if (k == Tok::DoubleStar) {
            advance();
            expression(false);
            state = KeywordUnpack;
        } else if (k == Tok::Name && peek_kind() == Tok::Equal) {
            advance();
            advance();
            expression(false);
            if (state == Positional) state = Keyword;
        } else if ((k == Tok::KwTrue || k == Tok::KwFalse || k == Tok::KwNone) && peek_kind() == Tok::Equal) {
            fail(std::string("cannot assign to ") + token_text(k));
            return;
        } else {
            const Expr e = named_expression(false);
            if (failed_) return;
            if (kind() == Tok::KwFor || (kind() == Tok::KwAsync && peek_kind() == Tok::KwFor)) {
                comprehension_clauses();
                if (failed_) return;
                if (!allow_genexp) {
                    fail_at(e.start, prev_end(), "invalid syntax");
                    return;
                }
                if (count > 0 || kind() != Tok::RPar) {
                    fail_at(e.start, prev_end(), "Generator expression must be parenthesized");
                    return;
                }
            } else if (kind() == Tok::Equal) {
                fail_at(e.start, cur().end, "expression cannot contain assignment, perhaps you meant \"==\"?");
                return;
            }
            if (state == Keyword) {
                report(e.start, e.end, "positional argument follows keyword argument");
            } else if (state == KeywordUnpack) {
                report(e.start, e.end, "positional argument follows keyword argument unpacking");
            }
        }
        if (failed_) return;
        ++count;
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RPar, "expected ')'");
}

Expr Parser::slices() {
    auto item = [&]() {
        if (kind() == Tok::Star) {
            advance();
            expression(false);
            return;
        }
        if (kind() != Tok::Colon) {
            const Expr e = named_expression(false);
            if (failed_ || kind() != Tok::Colon) return;
            if (e.kind == EK::NamedExpr && !(e.flags & kParen)) return;
        }
        advance();  // ':'
        if (kind() != Tok::Colon && kind() != Tok::Comma && kind() != Tok::RSqb) {
            expression(false);
            if (failed_) return;
        }
        if (accept(Tok::Colon)) {
            if (kind() != Tok::Comma && kind() != Tok::RSqb) expression(false);
        }
    };
    if (kind() == Tok::RSqb) {
        fail("expected an expression");
        return Expr{};
    }
    item();
    while (!failed_ && accept(Tok::Comma)) {
        if (kind() == Tok::RSqb) break;
        item();
    }
    if (!failed_) expect(Tok::RSqb, "expected ']'");
    return Expr{};
}

}  // namespace zorvan::pyparse::detail
