// Blocks and compound statements: if, while, for, with, try, function and
// class definitions with decorators, parameters and type parameters, and
// type aliases.
#include "platform/pyparse/parser_impl.hpp"

namespace zorvan::pyparse::detail {

// Parses ':' and then either an indented block after a NEWLINE or the simple statements on the
// same line; statements land on scratch_ from the mark on, and flush(mark) turns them into the
// returned NodeList. On a missing ':' or indent an empty list comes back.
NodeList Parser::block(Build b, const char* what) {
    if (!expect(Tok::Colon, "expected ':'")) return {};
    const std::size_t mark = scratch_.size();
    if (kind() == Tok::Newline) {
        advance();
        if (kind() != Tok::Indent) {
            // A missing indent is reported rather than failed, so the statements that follow are
            // parsed at the outer level.
            report(cur().start, cur().end, std::string("expected an indented block after ") + what);
            return {};
        }
        advance();
        while (kind() != Tok::Dedent && kind() != Tok::EndMarker) {
            const std::size_t before = i_;
            statement(b);
            // If a statement consumed nothing, one token is skipped so the loop always moves
            // forward.
            if (i_ == before) advance();
        }
        // The loop may also stop at EndMarker, so the Dedent is accepted rather than expected.
        accept(Tok::Dedent);
        return flush(mark);
    }
    simple_statements(b);
    return flush(mark);
}

void Parser::if_statement(Build b, bool is_elif) {
    const std::uint32_t s = cur().start;
    advance();
    named_expression(false);
    if (failed_) return;
    // Only Build::Deep keeps nested if/try bodies; under Shallow or None they are parsed but not
    // built, as with the while, for, with and class bodies below.
    const Build inner = b == Build::Deep ? Build::Deep : Build::None;
    const NodeList body = block(inner, is_elif ? "'elif' statement" : "'if' statement");
    NodeList orelse;
    if (!failed_) {
        // An elif is parsed by recursion as a new If and whatever it builds is flushed into
        // orelse, so "if a: ... elif b: ..." nests the second If in the first one's orelse.
        if (kind() == Tok::KwElif) {
            const std::size_t mark = scratch_.size();
            if_statement(b, true);
            orelse = flush(mark);
        } else if (kind() == Tok::KwElse) {
            advance();
            orelse = block(inner, "'else' statement");
        }
    }
    // The If node is made after its body and orelse are parsed, so its lists are filled in
    // afterwards, and only when a node was built.
    const NodeId id = stmt_node(b, NodeKind::If, s);
    if (id != kNoNode) {
        tree_.nodes[static_cast<std::size_t>(id)].body = body;
        tree_.nodes[static_cast<std::size_t>(id)].orelse = orelse;
    }
}

void Parser::while_statement(Build b) {
    const std::uint32_t s = cur().start;
    advance();
    named_expression(false);
    if (failed_) return;
    block(Build::None, "'while' statement");
    if (!failed_ && accept(Tok::KwElse)) block(Build::None, "'else' statement");
    stmt_node(b, NodeKind::OtherStmt, s);
}

// The start comes from the caller so an "async for" range can begin at "async"; the unnamed bool
// is not used.
void Parser::for_statement(Build b, bool, std::uint32_t start) {
    advance();  // for
    const Expr t = target_list(Tok::KwIn, Tok::KwIn);
    if (failed_) return;
    check_store(t, "assign to");
    if (!expect(Tok::KwIn, "expected 'in'")) return;
    star_expressions(false);
    if (failed_) return;
    block(Build::None, "'for' statement");
    if (!failed_ && accept(Tok::KwElse)) block(Build::None, "'else' statement");
    stmt_node(b, NodeKind::OtherStmt, start);
}

void Parser::with_item() {
    expression(false);
    if (failed_) return;
    if (accept(Tok::KwAs)) {
        const Expr t = target(true);
        if (failed_) return;
        check_store(t, "assign to");
    }
}

// Tries to read "with (a as x, b as y):" as parenthesised items. A bracket scan first finds the
// matching close; only a ')' directly followed by ':' qualifies, so "with (a, b) as c:" is left as
// one expression. The items are then parsed speculatively; if that fails, the position is restored
// and false is returned for the plain reading.
bool Parser::with_items_parenthesized() {
    // Only when the matching ')' is directly followed by ':'.
    std::size_t j = i_;
    int level = 0;
    for (; j < toks_.size(); ++j) {
        const Tok k = toks_[j].kind;
        if (k == Tok::Newline || k == Tok::EndMarker) return false;
        if (k == Tok::LPar || k == Tok::LSqb || k == Tok::LBrace) ++level;
        if (k == Tok::RPar || k == Tok::RSqb || k == Tok::RBrace) {
            if (--level == 0) break;
        }
    }
    // Running off the tokens leaves j at the end, which this bound check also rejects.
    if (j + 1 >= toks_.size() || toks_[j].kind != Tok::RPar || toks_[j + 1].kind != Tok::Colon) return false;
    const std::size_t save = i_;
    speculating_ = true;
    spec_error_ = false;
    advance();  // '('
    for (;;) {
        with_item();
        if (failed_ || !accept(Tok::Comma)) break;
        if (kind() == Tok::RPar) break;
    }
    // spec_error_ is cleared before and read after, so any error noted while speculating rejects
    // this reading.
    const bool ok = !failed_ && !spec_error_ && kind() == Tok::RPar;
    speculating_ = false;
    spec_error_ = false;
    // failed_ is cleared whatever happened, so the plain reading starts without a failure.
    failed_ = false;
    if (ok) {
        advance();
        return true;
    }
    i_ = save;
    return false;
}

void Parser::with_statement(Build b, bool, std::uint32_t start) {
    advance();  // with
    if (!(kind() == Tok::LPar && with_items_parenthesized())) {
        for (;;) {
            with_item();
            if (failed_) return;
            if (!accept(Tok::Comma)) break;
        }
    }
    block(Build::None, "'with' statement");
    stmt_node(b, NodeKind::OtherStmt, start);
}

// Handlers are built onto scratch_ from hmark and flushed together; saw_plain and saw_star track
// which handler kinds appeared so that each handler of the other kind is reported.
void Parser::try_statement(Build b) {
    const std::uint32_t s = cur().start;
    advance();
    const Build inner = b == Build::Deep ? Build::Deep : Build::None;
    const NodeList body = block(inner, "'try' statement");
    const std::size_t hmark = scratch_.size();
    bool saw_plain = false;
    bool saw_star = false;
    bool star_try = false;
    while (!failed_ && kind() == Tok::KwExcept) {
        const std::uint32_t hs = cur().start;
        advance();
        const bool star = accept(Tok::Star);
        // except* needs a type: "except*:" fails.
        if (star && kind() == Tok::Colon) {
            fail("expected one or more exception types");
            break;
        }
        if (kind() != Tok::Colon) {
            expression(false);
            if (failed_) break;
            // "except A, B:" fails; the types must be written as a tuple in parentheses.
            if (kind() == Tok::Comma) {
                fail("multiple exception types must be parenthesized");
                break;
            }
            if (accept(Tok::KwAs) && !expect(Tok::Name, "expected a name after 'as'")) break;
        }
        if (star ? saw_plain : saw_star)
            report(hs, prev_end(), "cannot have both 'except' and 'except*' on the same 'try'");
        (star ? saw_star : saw_plain) = true;
        star_try = star_try || star;
        const NodeList hbody = block(inner, star ? "'except*' statement" : "'except' statement");
        const NodeId h = stmt_node(b, NodeKind::ExceptHandler, hs);
        if (h != kNoNode) tree_.nodes[static_cast<std::size_t>(h)].body = hbody;
    }
    const NodeList handlers = flush(hmark);
    NodeList orelse;
    NodeList finalbody;
    bool has_finally = false;
    // else is only taken after at least one handler; in "try: ... else:" the else is left unparsed
    // here.
    if (!failed_ && (saw_plain || saw_star) && kind() == Tok::KwElse) {
        advance();
        orelse = block(inner, "'else' statement");
    }
    if (!failed_ && kind() == Tok::KwFinally) {
        advance();
        has_finally = true;
        finalbody = block(inner, "'finally' statement");
    }
    // A try with neither handlers nor finally is reported at the token that follows it.
    if (!failed_ && handlers.count == 0 && !has_finally && !saw_plain && !saw_star) {
        report(cur().start, cur().end, "expected 'except' or 'finally' block");
    }
    const NodeId id = stmt_node(b, NodeKind::Try, s);
    if (id != kNoNode) {
        Node& n = tree_.nodes[static_cast<std::size_t>(id)];
        n.body = body;
        n.handlers = handlers;
        n.orelse = orelse;
        n.finalbody = finalbody;
        n.is_star = star_try;
    }
}

void Parser::function_def(Build b, bool is_async, std::uint32_t start) {
    advance();  // def
    if (kind() != Tok::Name) {
        fail("expected a function name");
        return;
    }
    const Token name = cur();
    advance();
    Expr returns;
    bool has_returns = false;
    NodeList body;
    // Optional type parameters, the parameter list and a return annotation come in that order; the
    // annotation is built as an expression tree only when this def is built.
    if (kind() == Tok::LSqb) type_params();
    if (!failed_ && expect(Tok::LPar, "expected '('")) {
        if (kind() != Tok::RPar) parameters(false);
        if (!failed_) expect(Tok::RPar, "expected ')'");
    }
    if (!failed_ && accept(Tok::Arrow)) {
        returns = expression(b != Build::None);
        has_returns = true;
    }
    // Under Build::Deep the body's direct statements are built with Shallow, so nested functions
    // and deeper blocks are not.
    if (!failed_) body = block(b == Build::Deep ? Build::Shallow : Build::None, "function definition");
    // With Build::None nothing is recorded; the def was only checked for syntax.
    if (b == Build::None) return;
    const NodeId r = has_returns ? materialize(returns) : kNoNode;
    const NodeId id = stmt_node(b, NodeKind::FunctionDef, start);
    Node& n = tree_.nodes[static_cast<std::size_t>(id)];
    n.name = text_of(name);
    n.a = r;
    n.body = body;
    n.is_async = is_async;
}

void Parser::class_def(Build b, std::uint32_t start) {
    advance();  // class
    if (kind() != Tok::Name) {
        fail("expected a class name");
        return;
    }
    const Token name = cur();
    advance();
    if (kind() == Tok::LSqb) type_params();
    // Base classes and keywords are parsed as call arguments and not kept; only the class name is
    // stored.
    if (!failed_ && kind() == Tok::LPar) {
        const std::uint32_t open = cur().start;
        advance();
        arguments(open, false);
    }
    if (!failed_) block(Build::None, "class definition");
    const NodeId id = stmt_node(b, NodeKind::ClassDef, start);
    if (id != kNoNode) tree_.nodes[static_cast<std::size_t>(id)].name = text_of(name);
}

// Each decorator is an expression ending the line; the node's start is the def, class or async
// keyword, not the first '@'.
void Parser::decorated(Build b) {
    while (kind() == Tok::At) {
        advance();
        named_expression(false);
        if (failed_) return;
        if (!expect(Tok::Newline, "expected a newline after the decorator")) return;
    }
    const std::uint32_t s = cur().start;
    if (kind() == Tok::KwDef) {
        function_def(b, false, s);
    } else if (kind() == Tok::KwClass) {
        class_def(b, s);
    } else if (kind() == Tok::KwAsync && peek_kind() == Tok::KwDef) {
        advance();
        function_def(b, true, s);
    } else {
        fail("expected a function or class definition after decorators");
    }
}

// Parses "[T: int, *Ts, **P]": plain names may take a bound after ':', star forms may not, a
// trailing comma is allowed, and "[]" fails.
void Parser::type_params() {
    advance();  // '['
    if (kind() == Tok::RSqb) {
        fail("expected a type parameter");
        return;
    }
    for (;;) {
        if (kind() == Tok::Star || kind() == Tok::DoubleStar) {
            advance();
            if (!expect(Tok::Name, "expected a type parameter name")) return;
            if (kind() == Tok::Colon) {
                fail("cannot use a bound or constraints with this type parameter");
                return;
            }
        } else {
            if (!expect(Tok::Name, "expected a type parameter name")) return;
            if (accept(Tok::Colon)) {
                expression(false);
                if (failed_) return;
            }
        }
        if (!accept(Tok::Comma)) break;
        if (kind() == Tok::RSqb) break;
    }
    expect(Tok::RSqb, "expected ']'");
}

// Walks the parameters with a phase that moves from Before to AfterStar at '*' and to
// AfterKeywords at '**'. A lambda list ends at ':' and takes no annotations; a def list ends at
// ')'.
void Parser::parameters(bool lambda) {
    enum { Before, AfterStar, AfterKeywords } phase = Before;
    const Tok end = lambda ? Tok::Colon : Tok::RPar;
    bool seen_default = false;
    bool seen_slash = false;
    bool bare_star = false;
    int count = 0;
    while (kind() != end) {
        if (phase == AfterKeywords) {
            fail("arguments cannot follow var-keyword argument");
            return;
        }
        const Tok k = kind();
        if (k == Tok::Slash) {
            if (count == 0) {
                fail("at least one argument must precede /");
                return;
            }
            if (seen_slash) {
                fail("/ may appear only once");
                return;
            }
            if (phase != Before) {
                fail("/ must be ahead of *");
                return;
            }
            seen_slash = true;
            advance();
        } else if (k == Tok::Star) {
            if (phase != Before) {
                fail("* argument may appear only once");
                return;
            }
            advance();
            phase = AfterStar;
            if (kind() == Tok::Name) {
                advance();
                // The *args annotation may itself be starred, as in "*args: *Ts".
                if (!lambda && accept(Tok::Colon)) star_expression(false);
                if (failed_) return;
                if (kind() == Tok::Equal) {
                    fail("var-positional argument cannot have default value");
                    return;
                }
            } else {
                bare_star = true;
            }
        } else if (k == Tok::DoubleStar) {
            advance();
            if (!expect(Tok::Name, "expected a parameter name")) return;
            if (!lambda && accept(Tok::Colon)) expression(false);
            if (failed_) return;
            if (kind() == Tok::Equal) {
                fail("var-keyword argument cannot have default value");
                return;
            }
            // "*, **k" with no named parameter between them is rejected.
            if (bare_star) {
                fail("named arguments must follow bare *");
                return;
            }
            phase = AfterKeywords;
        } else if (k == Tok::Name) {
            const Token p = cur();
            advance();
            if (!lambda && accept(Tok::Colon)) expression(false);
            if (failed_) return;
            bool has_default = false;
            if (accept(Tok::Equal)) {
                expression(false);
                if (failed_) return;
                has_default = true;
            }
            // Only parameters before '*' must keep defaults last, so "def f(a=1, *, b)" passes
            // while "def f(a=1, b)" is reported without stopping.
            if (phase == Before) {
                if (has_default) {
                    seen_default = true;
                } else if (seen_default) {
                    report(p.start, p.end, "parameter without a default follows parameter with a default");
                }
            }
            // A named parameter after a bare '*' satisfies it.
            bare_star = false;
        } else {
            fail("expected a parameter");
            return;
        }
        ++count;
        if (!accept(Tok::Comma)) break;
    }
    // A bare '*' at the end, as in "def f(a, *)", fails.
    if (bare_star) fail("named arguments must follow bare *");
}

// Skips the 'type' keyword and the name token without checking them, so it must only be entered
// when a name follows 'type'; the alias is recorded as an OtherStmt.
void Parser::type_alias(Build b) {
    const std::uint32_t s = cur().start;
    advance();  // type
    advance();  // name
    if (kind() == Tok::LSqb) type_params();
    if (failed_) return;
    if (!expect(Tok::Equal, "expected '='")) return;
    expression(false);
    stmt_node(b, NodeKind::OtherStmt, s);
}

}  // namespace zorvan::pyparse::detail
