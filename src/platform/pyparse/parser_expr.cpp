// Expressions: from star_expressions down to atoms, comprehensions, call
// arguments, subscripts, strings and f-strings.
#include "platform/pyparse/parser_impl.hpp"

namespace zorvan::pyparse::detail {
namespace {

// Returns the binding strength of a binary operator token, from 1 for '|' up to 6 for the
// multiplicative operators; 0 means the token is not a binary operator, which ends the loop in
// binary().
int binary_precedence(Tok k) {
    switch (k) {
        case Tok::VBar:
            return 1;
        case Tok::Circumflex:
            return 2;
        case Tok::Amper:
            return 3;
        case Tok::LeftShift:
        case Tok::RightShift:
            return 4;
        case Tok::Plus:
        case Tok::Minus:
            return 5;
        case Tok::Star:
        case Tok::Slash:
        case Tok::DoubleSlash:
        case Tok::Percent:
        case Tok::At:
            return 6;
        default:
            return 0;
    }
}

}  // namespace

// Error counts as a start so that callers keep going and atom() reports the bad token as "expected
// an expression"; yield_expr() excludes Error explicitly. Star is included for starred elements.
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

// Gives the phrase used after "cannot ..." in target errors; BinOp, UnaryOp, BoolOp, Slice and
// Error fall back to "expression".
const char* store_name(EK kind) {
    switch (kind) {
        case EK::Name:
            return "name";
        case EK::Attribute:
            return "attribute";
        case EK::Subscript:
            return "subscript";
        case EK::Starred:
            return "starred";
        case EK::Tuple:
            return "tuple";
        case EK::List:
            return "list";
        case EK::Call:
            return "function call";
        case EK::Constant:
            return "literal";
        case EK::True:
            return "True";
        case EK::False:
            return "False";
        case EK::None:
            return "None";
        case EK::Ellipsis:
            return "ellipsis";
        case EK::FString:
            return "f-string expression";
        case EK::Compare:
            return "comparison";
        case EK::Lambda:
            return "lambda";
        case EK::IfExp:
            return "conditional expression";
        case EK::Dict:
            return "dict literal";
        case EK::Set:
            return "set display";
        case EK::ListComp:
            return "list comprehension";
        case EK::SetComp:
            return "set comprehension";
        case EK::DictComp:
            return "dict comprehension";
        case EK::GenExp:
            return "generator expression";
        case EK::Await:
            return "await expression";
        case EK::Yield:
            return "yield expression";
        case EK::NamedExpr:
            return "named expression";
        default:
            return "expression";
    }
}

// For a tuple, list or starred value flagged kBadStore, the error names and spans the first bad
// element recorded by absorb() or starred(), not the whole sequence. For example, in "(a, 1)" the
// error spans only "1" and names "literal". The message is "cannot " + context + " " + the name.
void Parser::check_store(const Expr& e, const char* context) {
    if (store_ok(e) || e.kind == EK::Error) return;
    const bool inner = (e.kind == EK::Tuple || e.kind == EK::List || e.kind == EK::Starred) && (e.flags & kBadStore);
    const EK k = inner ? e.bad_kind : e.kind;
    // A bad element that is itself an Error was already reported when it was parsed, so nothing is
    // added.
    if (k == EK::Error) return;
    report(inner ? e.bad_start : e.start, inner ? e.bad_end : e.end,
           std::string("cannot ") + context + " " + store_name(k));
}

// Unlike check_store, the report always spans the whole expression, since del_ok() only checks the
// kBadDel flag and records no inner position.
void Parser::check_del(const Expr& e) {
    if (del_ok(e) || e.kind == EK::Error) return;
    if (e.kind == EK::Starred) {
        report(e.start, e.end, "cannot delete starred");
        return;
    }
    report(e.start, e.end, std::string("cannot delete ") + store_name(e.kind));
}

// Only the first element is parsed with build; later elements and the tuple itself get no tree
// node.
Expr Parser::star_expressions(bool build) {
    Expr first = star_expression(build);
    if (failed_ || kind() != Tok::Comma) return first;
    Expr t = mk(EK::Tuple, first.start, first.end);
    absorb(t, first);
    while (accept(Tok::Comma)) {
        // A trailing comma is allowed: the loop stops when the token after a comma cannot begin an
        // expression, as in "a, b," before a newline.
        if (!starts_expression(kind())) break;
        const Expr e = star_expression(false);
        absorb(t, e);
        if (failed_) break;
    }
    // Extends the range over a trailing comma, so "a, b," ends at the final comma rather than at
    // "b".
    t.end = prev_end();
    return t;
}

// The operand of '*' is read at bitwise-or level with binary(1), so comparisons and boolean
// operators after it are left to the caller. Starred values never get a tree node.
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

// An assignment expression is recognised only as a bare Name directly followed by ':='; its value
// is parsed without building nodes.
Expr Parser::named_expression(bool build) {
    if (kind() == Tok::Name && peek_kind() == Tok::ColonEqual) {
        const std::uint32_t s = cur().start;
        advance();
        advance();
        const Expr v = expression(false);
        return mk(EK::NamedExpr, s, v.end);
    }
    Expr e = expression(build);
    // A ':=' after any other expression stops the statement, e.g. "a.b := 1" gives "cannot use
    // assignment expressions with attribute".
    if (!failed_ && kind() == Tok::ColonEqual) {
        fail_at(e.start, e.end, std::string("cannot use assignment expressions with ") + store_name(e.kind));
    }
    return e;
}

Expr Parser::expression(bool build) {
    // Each nesting of expression() counts against the depth limit; past it, enter() has already
    // marked the statement failed, so an Error value is returned.
    DepthGuard guard(*this);
    if (!guard.ok) return mk(EK::Error, cur().start, cur().end);
    if (kind() == Tok::KwLambda) return lambdef();
    Expr e = disjunction(build);
    // In "x if c else y" only the body x may be built. The condition and the else branch are
    // parsed without nodes, and the result has no node.
    if (failed_ || kind() != Tok::KwIf) return e;
    advance();
    disjunction(false);
    if (failed_) return mk(EK::IfExp, e.start, prev_end());
    if (!accept(Tok::KwElse)) {
        fail("expected 'else' after 'if' expression");
        return mk(EK::IfExp, e.start, prev_end());
    }
    // The else branch is a full expression, so a chained conditional nests to the right.
    const Expr orelse = expression(false);
    return mk(EK::IfExp, e.start, orelse.end);
}

// Only the leftmost operand may be built. Every value made by mk() has no node, so the result of
// 'and' or 'or' refers to no tree node.
Expr Parser::disjunction(bool build) {
    // or_test: and_test ('or' and_test)*; and_test: not_test ('and' not_test)*
    auto not_test = [&](bool b) -> Expr {
        if (kind() != Tok::KwNot) return comparison(b);
        const std::uint32_t s = cur().start;
        int count = 0;
        // Repeated 'not' is consumed in a loop instead of by recursion, so it is limited by count
        // rather than by DepthGuard.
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
    // A chain such as "a < b < c" is folded into one Compare value spanning all operands.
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
                // "is not" is read as a single operator; the 'not' is optional.
                accept(Tok::KwNot);
                break;
            case Tok::KwNot:
                // A 'not' that is not followed by 'in' ends the comparison and is left to the
                // caller.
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

// Precedence climbing: the right operand is parsed with p + 1, so an operator of the same level
// ends it and is taken by this loop, giving left associativity. For "a - b * c - d", binary(6)
// after the first '-' takes "b * c" and stops at '-' (5 < 6). The outer loop then takes "- d".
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
    // A run of unary operators such as "- - ~x" is read in one loop and gives a single UnaryOp
    // value.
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

// The operand of 'await' is parsed without building nodes.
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
    // '**' binds to the right: its right side is a factor, which may be unary and may contain
    // another '**'. So "2 ** -1" and "a ** b ** c" parse, with the guard bounding that recursion.
    if (failed_ || kind() != Tok::DoubleStar) return e;
    advance();
    DepthGuard guard(*this);
    if (!guard.ok) return e;
    const Expr right = factor(false);
    return mk(EK::BinOp, e.start, right.end);
}

// Trailers are applied left to right; each resets flags, so "(a, b).c" loses kParen and kBadStore
// and becomes a valid target.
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
                // The object is materialized first and the attribute node points to it through
                // field a and holds the name text.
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
                    // The call node is created with its end at '(' and extended after the
                    // arguments are read; arguments() attaches nothing to it.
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
                // Subscripts never carry a node, even when build is set: the value stops referring
                // to any node built for the object.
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
    // The reference stays valid after advance(), which only moves the index into the unchanged
    // token vector.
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
            // The Error value has an empty range at the token's start.
            return mk(EK::Error, t.start, t.start);
    }
}

// Targets are primaries parsed without nodes. A star is allowed only at the top level of an
// element, since the inner target is read with starred_ok false.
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
        // The stop tokens let a trailing comma precede the token that ends the list. Unlike
        // star_expressions, the end stays at the last element, not at the comma.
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
    // Parameters are parsed only when the lambda has some; "lambda: x" goes straight to the colon.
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
    // A bare 'yield' ends at the keyword itself, because prev_end() is the keyword's end.
    if (starts_expression(kind()) && kind() != Tok::Error) {
        const Expr e = star_expressions(false);
        return mk(EK::Yield, s, e.end);
    }
    return mk(EK::Yield, s, prev_end());
}

// Arguments move through Positional, then Keyword after the first "name=", then KeywordUnpack
// after the first '**'. Ordering problems are reported, and parsing continues. The loop exits at
// ')' or when no comma follows an argument, so "f()" and a trailing comma are both accepted.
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
            // A keyword after '**' leaves the state at KeywordUnpack.
            if (state == Positional) state = Keyword;
        } else if ((k == Tok::KwTrue || k == Tok::KwFalse || k == Tok::KwNone) && peek_kind() == Tok::Equal) {
            fail(std::string("cannot assign to ") + token_text(k));
            return;
        } else {
            const Expr e = named_expression(false);
            if (failed_) return;
            // A generator argument is accepted only when allowed, first (count 0) and directly
            // followed by ')'. "f(x for x in y)" passes; "f(a, x for x in y)" fails.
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

// Parses the contents of "[...]" up to and including ']' without building nodes. The returned
// value is always a default Expr, so it carries no range or kind.
Expr Parser::slices() {
    auto item = [&]() {
        // A starred element is parsed as a full expression after '*'.
        if (kind() == Tok::Star) {
            advance();
            expression(false);
            return;
        }
        if (kind() != Tok::Colon) {
            const Expr e = named_expression(false);
            if (failed_ || kind() != Tok::Colon) return;
            // An unparenthesized "x := 1" followed by ':' returns without taking the colon, so the
            // ']' check fails on it; "(x := 1):2" is accepted.
            if (e.kind == EK::NamedExpr && !(e.flags & kParen)) return;
        }
        advance();  // ':'
        // The lower bound, upper bound and step are each optional: "a[:]", "a[::2]" and "a[1:2:3]"
        // all pass.
        if (kind() != Tok::Colon && kind() != Tok::Comma && kind() != Tok::RSqb) {
            expression(false);
            if (failed_) return;
        }
        if (accept(Tok::Colon)) {
            if (kind() != Tok::Comma && kind() != Tok::RSqb) expression(false);
        }
    };
    // An empty subscript "a[]" is an error.
    if (kind() == Tok::RSqb) {
        fail("expected an expression");
        return Expr{};
    }
    item();
    while (!failed_ && accept(Tok::Comma)) {
        // A trailing comma before ']' is allowed, as in "a[1,]".
        if (kind() == Tok::RSqb) break;
        item();
    }
    if (!failed_) expect(Tok::RSqb, "expected ']'");
    return Expr{};
}

}  // namespace zorvan::pyparse::detail
