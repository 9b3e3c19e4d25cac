// Statements, blocks, error recovery and tree building.
#include <algorithm>

#include "platform/pyparse/parser_impl.hpp"
#include "platform/pyparse/tokenizer.hpp"

namespace zorvan::pyparse::detail {

bool Parser::expect(Tok k, const char* message) {
    if (accept(k)) return true;
    fail(message);
    return false;
}

void Parser::fail(const std::string& message) {
    const Token& t = cur();
    if (t.kind == Tok::Error) {
        failed_ = true;  // the tokenizer has reported this spot already
        if (speculating_) spec_error_ = true;
        return;
    }
    fail_at(t.start, t.end, message);
}

void Parser::fail_at(std::uint32_t start, std::uint32_t end, const std::string& message) {
    report(start, end, message);
    failed_ = true;
}

void Parser::report(std::uint32_t start, std::uint32_t end, const std::string& message) {
    if (speculating_) {
        spec_error_ = true;
        return;
    }
    if (stmt_error_) return;
    stmt_error_ = true;
    errors_.push_back(SyntaxError{message, start, end});
}

bool Parser::enter() {
    if (++depth_ <= kMaxExpressionDepth) return true;
    if (!failed_) fail_at(cur().start, cur().end, "too deeply nested expression");
    return false;
}

NodeId Parser::add_node(NodeKind k, std::uint32_t start, std::uint32_t end) {
    Node n;
    n.kind = k;
    n.start = start;
    n.end = end;
    tree_.nodes.push_back(n);
    return static_cast<NodeId>(tree_.nodes.size() - 1);
}

NodeList Parser::flush(std::size_t mark) {
    NodeList l;
    l.begin = static_cast<std::uint32_t>(tree_.lists.size());
    l.count = static_cast<std::uint32_t>(scratch_.size() - mark);
    tree_.lists.insert(tree_.lists.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(mark), scratch_.end());
    scratch_.resize(mark);
    return l;
}

NodeId Parser::materialize(const Expr& e) {
    if (e.node != kNoNode && (e.kind == EK::Name || e.kind == EK::Attribute || e.kind == EK::Call)) return e.node;
    return add_node(NodeKind::OtherExpr, e.start, e.end);
}

NodeId Parser::stmt_node(Build b, NodeKind k, std::uint32_t start) {
    if (b == Build::None) return kNoNode;
    const NodeId id = add_node(k, start, prev_end());
    scratch_.push_back(id);
    return id;
}

void Parser::module() {
    const std::size_t mark = scratch_.size();
    while (kind() != Tok::EndMarker) {
        const std::size_t before = i_;
        if (kind() == Tok::Dedent || kind() == Tok::Newline) {
            advance();
            continue;
        }
        statement(Build::Deep);
        if (i_ == before) advance();
    }
    tree_.module_body = flush(mark);
}

void Parser::recover() {
    while (kind() != Tok::Newline && kind() != Tok::EndMarker && kind() != Tok::Dedent && kind() != Tok::Indent) {
        advance();
    }
    accept(Tok::Newline);
}

void Parser::nested_block_silently() {
    advance();  // Indent
    while (kind() != Tok::Dedent && kind() != Tok::EndMarker) {
        const std::size_t before = i_;
        statement(Build::None);
        if (i_ == before) advance();
    }
    accept(Tok::Dedent);
}

void Parser::statement(Build b) {
    failed_ = false;
    stmt_error_ = false;
    const Token t = cur();
    switch (t.kind) {
        case Tok::Indent:
            if (!last_failed_) report(t.start, t.end, "unexpected indent");
            nested_block_silently();
            last_failed_ = false;
            failed_ = false;
            return;
        case Tok::KwIf:
            if_statement(b, false);
            break;
        case Tok::KwWhile:
            while_statement(b);
            break;
        case Tok::KwFor:
            for_statement(b, false, t.start);
            break;
        case Tok::KwWith:
            with_statement(b, false, t.start);
            break;
        case Tok::KwTry:
            try_statement(b);
            break;
        case Tok::KwDef:
            function_def(b, false, t.start);
            break;
        case Tok::KwClass:
            class_def(b, t.start);
            break;
        case Tok::At:
            decorated(b);
            break;
        case Tok::KwAsync:
            advance();
            if (kind() == Tok::KwDef) {
                function_def(b, true, t.start);
            } else if (kind() == Tok::KwFor) {
                for_statement(b, true, t.start);
            } else if (kind() == Tok::KwWith) {
                with_statement(b, true, t.start);
            } else {
                fail("expected 'def', 'with' or 'for' after 'async'");
            }
            break;
        case Tok::Name:
            if (looks_like_match()) {
                match_statement(b);
                break;
            }
            simple_statements(b);
            break;
        default:
            simple_statements(b);
            break;
    }
    last_failed_ = failed_;
    if (failed_) recover();
    failed_ = false;
}

void Parser::simple_statements(Build b) {
    for (;;) {
        simple_statement(b);
        if (failed_) return;
        if (accept(Tok::Semi)) {
            if (accept(Tok::Newline)) return;
            continue;
        }
        if (accept(Tok::Newline)) return;
        fail("invalid syntax");
        return;
    }
}

void Parser::simple_statement(Build b) {
    const Token t = cur();
    const bool build = b != Build::None;
    switch (t.kind) {
        case Tok::KwPass:
        case Tok::KwBreak:
        case Tok::KwContinue:
            advance();
            stmt_node(b, NodeKind::OtherStmt, t.start);
            return;
        case Tok::KwReturn: {
            advance();
            Expr value;
            const bool has_value = starts_expression(kind());
            if (has_value) value = star_expressions(build);
            if (build) {
                const NodeId v = has_value ? materialize(value) : kNoNode;
                const NodeId id = stmt_node(b, NodeKind::Return, t.start);
                tree_.nodes[static_cast<std::size_t>(id)].a = v;
            }
            return;
        }
        case Tok::KwImport:
            import_statement(b);
            return;
        case Tok::KwFrom:
            from_import_statement(b);
            return;
        case Tok::KwRaise:
            advance();
            if (starts_expression(kind()) && kind() != Tok::Star) {
                expression(false);
                if (!failed_ && accept(Tok::KwFrom)) expression(false);
            }
            stmt_node(b, NodeKind::OtherStmt, t.start);
            return;
        case Tok::KwGlobal:
        case Tok::KwNonlocal:
            advance();
            if (!expect(Tok::Name, "expected a name")) return;
            while (accept(Tok::Comma)) {
                if (!expect(Tok::Name, "expected a name")) return;
            }
            stmt_node(b, NodeKind::OtherStmt, t.start);
            return;
        case Tok::KwDel:
            advance();
            for (;;) {
                const Expr e = star_expression(false);
                if (failed_) return;
                check_del(e);
                if (!accept(Tok::Comma)) break;
                if (!starts_expression(kind())) break;
            }
            stmt_node(b, NodeKind::OtherStmt, t.start);
            return;
        case Tok::KwAssert:
            advance();
            expression(false);
            if (!failed_ && accept(Tok::Comma)) expression(false);
            stmt_node(b, NodeKind::OtherStmt, t.start);
            return;
        case Tok::Name:
            if (peek_kind() == Tok::Name && text_of(t) == "type") {
                type_alias(b);
                return;
            }
            break;
        default:
            break;
    }
    expression_statement(b);
}

namespace {

bool is_augassign(Tok k) {
    switch (k) {
        case Tok::PlusEqual:
        case Tok::MinusEqual:
        case Tok::StarEqual:
        case Tok::SlashEqual:
        case Tok::DoubleSlashEqual:
        case Tok::PercentEqual:
        case Tok::DoubleStarEqual:
        case Tok::AmperEqual:
        case Tok::VBarEqual:
        case Tok::CircumflexEqual:
        case Tok::LeftShiftEqual:
        case Tok::RightShiftEqual:
        case Tok::AtEqual:
            return true;
        default:
            return false;
    }
}

}  // namespace

void Parser::expression_statement(Build b) {
    const bool build = b != Build::None;
    const std::uint32_t s = cur().start;
    Expr first = kind() == Tok::KwYield ? yield_expr() : star_expressions(build);
    if (failed_) return;
    const Tok k = kind();
    if (k == Tok::Equal) {
        const std::size_t mark = scratch_.size();
        Expr value = first;
        while (kind() == Tok::Equal) {
            if (value.kind == EK::Yield) {
                report(value.start, value.end, "assignment to yield expression not possible");
            } else {
                check_store(value, "assign to");
            }
            if (build) scratch_.push_back(materialize(value));
            advance();
            value = kind() == Tok::KwYield ? yield_expr() : star_expressions(build);
            if (failed_) break;
        }
        if (build) {
            const NodeList targets = flush(mark);
            const NodeId v = materialize(value);
            const NodeId id = stmt_node(b, NodeKind::Assign, s);
            tree_.nodes[static_cast<std::size_t>(id)].targets = targets;
            tree_.nodes[static_cast<std::size_t>(id)].a = v;
        } else {
            scratch_.resize(mark);
        }
        return;
    }
    if (k == Tok::Colon) {
        switch (first.kind) {
            case EK::Name:
            case EK::Attribute:
            case EK::Subscript:
                break;
            case EK::Tuple:
                report(first.start, first.end, "only single target (not tuple) can be annotated");
                break;
            case EK::List:
                report(first.start, first.end, "only single target (not list) can be annotated");
                break;
            default:
                report(first.start, first.end, "illegal target for annotation");
                break;
        }
        advance();
        expression(false);
        if (failed_) return;
        Expr value;
        bool has_value = false;
        if (accept(Tok::Equal)) {
            has_value = true;
            value = kind() == Tok::KwYield ? yield_expr() : star_expressions(build);
        }
        if (build) {
            const NodeId target = materialize(first);
            const NodeId v = has_value ? materialize(value) : kNoNode;
            const NodeId id = stmt_node(b, NodeKind::AnnAssign, s);
            tree_.nodes[static_cast<std::size_t>(id)].b = target;
            tree_.nodes[static_cast<std::size_t>(id)].a = v;
        }
        return;
    }
    if (is_augassign(k)) {
        if (first.kind != EK::Name && first.kind != EK::Attribute && first.kind != EK::Subscript) {
            report(first.start, first.end,
                   std::string("'") + store_name(first.kind) + "' is an illegal expression for augmented assignment");
        }
        advance();
        if (kind() == Tok::KwYield) {
            yield_expr();
        } else {
            star_expressions(false);
        }
        stmt_node(b, NodeKind::OtherStmt, s);
        return;
    }
    stmt_node(b, NodeKind::OtherStmt, s);
}

void Parser::dotted_name(std::string_view* out) {
    const std::size_t first_i = i_;
    const Token first = cur();
    if (!expect(Tok::Name, "expected a module name")) return;
    bool contiguous = true;
    while (kind() == Tok::Dot && peek_kind() == Tok::Name) {
        if (cur().start != prev_end()) contiguous = false;
        advance();
        if (cur().start != prev_end()) contiguous = false;
        advance();
    }
    if (contiguous) {
        *out = text_.substr(first.start, prev_end() - first.start);
        return;
    }
    // Written with spaces or line continuations between the parts.
    std::string joined;
    for (std::size_t j = first_i; j < i_; ++j) joined += text_of(toks_[j]);
    tree_.owned_strings.push_back(std::move(joined));
    *out = tree_.owned_strings.back();
}

void Parser::import_statement(Build b) {
    const std::uint32_t s = cur().start;
    advance();
    const std::uint32_t amark = static_cast<std::uint32_t>(tree_.alias_store.size());
    for (;;) {
        Alias alias;
        dotted_name(&alias.name);
        if (failed_) break;
        if (accept(Tok::KwAs)) {
            if (kind() != Tok::Name) {
                fail("expected a name after 'as'");
                break;
            }
            alias.asname = text_of(cur());
            advance();
        }
        tree_.alias_store.push_back(alias);
        if (!accept(Tok::Comma)) break;
    }
    if (b == Build::None) {
        tree_.alias_store.resize(amark);
        return;
    }
    const NodeId id = stmt_node(b, NodeKind::Import, s);
    tree_.nodes[static_cast<std::size_t>(id)].aliases =
        AliasList{amark, static_cast<std::uint32_t>(tree_.alias_store.size() - amark)};
}

void Parser::from_import_statement(Build b) {
    const std::uint32_t s = cur().start;
    advance();
    std::uint32_t level = 0;
    while (kind() == Tok::Dot || kind() == Tok::Ellipsis) {
        level += kind() == Tok::Dot ? 1 : 3;
        advance();
    }
    std::string_view module;
    if (kind() == Tok::Name || level == 0) dotted_name(&module);
    if (failed_) return;
    if (!expect(Tok::KwImport, "expected 'import'")) return;
    const std::uint32_t amark = static_cast<std::uint32_t>(tree_.alias_store.size());
    if (kind() == Tok::Star) {
        tree_.alias_store.push_back(Alias{text_of(cur()), {}});
        advance();
    } else {
        const bool paren = accept(Tok::LPar);
        for (;;) {
            if (kind() != Tok::Name) {
                fail("expected a name to import");
                break;
            }
            Alias alias;
            alias.name = text_of(cur());
            advance();
            if (accept(Tok::KwAs)) {
                if (kind() != Tok::Name) {
                    fail("expected a name after 'as'");
                    break;
                }
                alias.asname = text_of(cur());
                advance();
            }
            tree_.alias_store.push_back(alias);
            if (!accept(Tok::Comma)) break;
            if (paren && kind() == Tok::RPar) break;
            if (!paren && kind() != Tok::Name) {
                fail("trailing comma not allowed without surrounding parentheses");
                break;
            }
        }
        if (paren && !failed_) expect(Tok::RPar, "expected ')'");
    }
    if (b == Build::None) {
        tree_.alias_store.resize(amark);
        return;
    }
    const NodeId id = stmt_node(b, NodeKind::ImportFrom, s);
    Node& n = tree_.nodes[static_cast<std::size_t>(id)];
    n.name = module;
    n.level = level;
    n.aliases = AliasList{amark, static_cast<std::uint32_t>(tree_.alias_store.size() - amark)};
}

NodeList Parser::block(Build b, const char* what) {
    if (!expect(Tok::Colon, "expected ':'")) return {};
    const std::size_t mark = scratch_.size();
    if (kind() == Tok::Newline) {
        advance();
        if (kind() != Tok::Indent) {
            report(cur().start, cur().end, std::string("expected an indented block after ") + what);
            return {};
        }
        advance();
        while (kind() != Tok::Dedent && kind() != Tok::EndMarker) {
            const std::size_t before = i_;
            statement(b);
            if (i_ == before) advance();
        }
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
    const Build inner = b == Build::Deep ? Build::Deep : Build::None;
    const NodeList body = block(inner, is_elif ? "'elif' statement" : "'if' statement");
    NodeList orelse;
    if (!failed_) {
        if (kind() == Tok::KwElif) {
            const std::size_t mark = scratch_.size();
            if_statement(b, true);
            orelse = flush(mark);
        } else if (kind() == Tok::KwElse) {
            advance();
            orelse = block(inner, "'else' statement");
        }
    }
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
    const bool ok = !failed_ && !spec_error_ && kind() == Tok::RPar;
    speculating_ = false;
    spec_error_ = false;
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
        if (star && kind() == Tok::Colon) {
            fail("expected one or more exception types");
            break;
        }
        if (kind() != Tok::Colon) {
            expression(false);
            if (failed_) break;
            if (kind() == Tok::Comma) {
                fail("multiple exception types must be parenthesized");
                break;
            }
            if (accept(Tok::KwAs) && !expect(Tok::Name, "expected a name after 'as'")) break;
        }
        if (star ? saw_plain : saw_star) report(hs, prev_end(), "cannot have both 'except' and 'except*' on the same 'try'");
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
    if (!failed_ && (saw_plain || saw_star) && kind() == Tok::KwElse) {
        advance();
        orelse = block(inner, "'else' statement");
    }
    if (!failed_ && kind() == Tok::KwFinally) {
        advance();
        has_finally = true;
        finalbody = block(inner, "'finally' statement");
    }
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
    if (kind() == Tok::LSqb) type_params();
    if (!failed_ && expect(Tok::LPar, "expected '('")) {
        if (kind() != Tok::RPar) parameters(false);
        if (!failed_) expect(Tok::RPar, "expected ')'");
    }
    if (!failed_ && accept(Tok::Arrow)) {
        returns = expression(b != Build::None);
        has_returns = true;
    }
    if (!failed_) body = block(b == Build::Deep ? Build::Shallow : Build::None, "function definition");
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
    if (!failed_ && kind() == Tok::LPar) {
        const std::uint32_t open = cur().start;
        advance();
        arguments(open, false);
    }
    if (!failed_) block(Build::None, "class definition");
    const NodeId id = stmt_node(b, NodeKind::ClassDef, start);
    if (id != kNoNode) tree_.nodes[static_cast<std::size_t>(id)].name = text_of(name);
}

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
            if (phase == Before) {
                if (has_default) {
                    seen_default = true;
                } else if (seen_default) {
                    report(p.start, p.end, "parameter without a default follows parameter with a default");
                }
            }
            bare_star = false;
        } else {
            fail("expected a parameter");
            return;
        }
        ++count;
        if (!accept(Tok::Comma)) break;
    }
    if (bare_star) fail("named arguments must follow bare *");
}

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

namespace zorvan::pyparse {

ParseResult parse_module(std::string_view text) {
    ParseResult result;
    if (text.size() >= 0xFFFFFFF0u) {
        result.errors.push_back(SyntaxError{"source text too large", 0, 0});
        return result;
    }
    std::vector<Token> tokens;
    tokens.reserve(text.size() / 4 + 16);
    tokenize(text, tokens, result.errors);
    const std::size_t lexical = result.errors.size();
    detail::Parser parser(text, tokens, result.errors, result.tree);
    parser.module();
    if (lexical > 0 && lexical < result.errors.size()) {
        std::stable_sort(result.errors.begin(), result.errors.end(),
                         [](const SyntaxError& a, const SyntaxError& b) { return a.start < b.start; });
    }
    return result;
}

}  // namespace zorvan::pyparse
