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

// When the current token is Error, the tokenizer has already given the message. So this only marks
// the failure, and during speculation it also marks the speculative attempt as having an error.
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

// While speculating, only the fact that an error happened is recorded. Otherwise only the first
// error of each statement is kept, until statement() clears stmt_error_.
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
    // depth_ is incremented even when the limit is exceeded. The message is given only if no
    // failure is already pending.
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
    // The node id is its index in tree_.nodes, in creation order.
    return static_cast<NodeId>(tree_.nodes.size() - 1);
}

// Moves the scratch_ entries above mark into tree_.lists as one contiguous slice. For example,
// with mark 2 and five scratch entries, the list gets count 3 and scratch_ shrinks back to 2. This
// lets nested constructs share one scratch stack.
NodeList Parser::flush(std::size_t mark) {
    NodeList l;
    l.begin = static_cast<std::uint32_t>(tree_.lists.size());
    l.count = static_cast<std::uint32_t>(scratch_.size() - mark);
    tree_.lists.insert(tree_.lists.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(mark), scratch_.end());
    scratch_.resize(mark);
    return l;
}

NodeId Parser::materialize(const Expr& e) {
    // Name, Attribute and Call expressions reuse the node already built for them. Anything else
    // becomes an OtherExpr node spanning its source text.
    if (e.node != kNoNode && (e.kind == EK::Name || e.kind == EK::Attribute || e.kind == EK::Call)) return e.node;
    return add_node(NodeKind::OtherExpr, e.start, e.end);
}

NodeId Parser::stmt_node(Build b, NodeKind k, std::uint32_t start) {
    // With Build::None no node is made and kNoNode is returned, so callers index tree_.nodes only
    // when building.
    if (b == Build::None) return kNoNode;
    // The end offset comes from prev_end(), so the node must be made after the statement's last
    // token is consumed. Pushing its id onto scratch_ lets the enclosing flush collect it.
    const NodeId id = add_node(k, start, prev_end());
    scratch_.push_back(id);
    return id;
}

void Parser::module() {
    const std::size_t mark = scratch_.size();
    while (kind() != Tok::EndMarker) {
        const std::size_t before = i_;
        // Skips stray Dedent and Newline tokens at the top level.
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
    // Skips to the end of the logical line and consumes that Newline. It stops before Indent and
    // Dedent so the block structure stays intact.
    while (kind() != Tok::Newline && kind() != Tok::EndMarker && kind() != Tok::Dedent && kind() != Tok::Indent) {
        advance();
    }
    accept(Tok::Newline);
}

void Parser::nested_block_silently() {
    // Parses an unexpected indented block to its Dedent without building nodes.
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
            // No "unexpected indent" is reported right after a failed statement.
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
    // Records this statement's outcome for the indent check on the next statement.
    last_failed_ = failed_;
    if (failed_) recover();
    failed_ = false;
}

void Parser::simple_statements(Build b) {
    for (;;) {
        simple_statement(b);
        if (failed_) return;
        if (accept(Tok::Semi)) {
            // A trailing semicolon before the newline is accepted, as in "a; b;".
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
            // The value is built when nodes are built. build implies b is not Build::None, so the
            // id below is a real node.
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
            // "raise *x" is excluded even though '*' can begin an expression.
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
                // A trailing comma ends the list when no expression follows it.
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
            // "type" is a soft keyword and starts an alias only when another name follows it, as
            // in "type X = int".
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

// Parses one expression or yield, then decides from the next token whether this is an assignment,
// an annotation, an augmented assignment or a bare expression.
void Parser::expression_statement(Build b) {
    const bool build = b != Build::None;
    const std::uint32_t s = cur().start;
    Expr first = kind() == Tok::KwYield ? yield_expr() : star_expressions(build);
    if (failed_) return;
    const Tok k = kind();
    if (k == Tok::Equal) {
        const std::size_t mark = scratch_.size();
        Expr value = first;
        // For "a = b = c", the targets a and b are checked and pushed onto scratch_, and c ends up
        // as value.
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
            // Drops anything pushed above mark when no nodes are being built.
            scratch_.resize(mark);
        }
        return;
    }
    // Handles annotated assignment, as in "x: int = 1". Only a name, attribute or subscript target
    // is accepted without a report.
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
        // The annotation is checked for syntax but is not built.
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
        // An invalid target is reported, and the value is then parsed without building; the result
        // is an OtherStmt node.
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

// When the parts touch each other, the name is a view into the source text. "a . b" is instead
// joined into "a.b" and kept in tree_.owned_strings.
void Parser::dotted_name(std::string_view* out) {
    const std::size_t first_i = i_;
    const Token first = cur();
    if (!expect(Tok::Name, "expected a module name")) return;
    bool contiguous = true;
    while (kind() == Tok::Dot && peek_kind() == Tok::Name) {
        // Checks for a gap both before the dot and before the following name.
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
    // Aliases go into the shared tree_.alias_store, and the node records the range starting at
    // amark.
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
        // Drops the aliases again when no node is built.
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
        // "..." arrives as a single Ellipsis token and counts as three levels. For example "from
        // .... import x" gives level 4.
        level += kind() == Tok::Dot ? 1 : 3;
        advance();
    }
    std::string_view module;
    // The module name may be omitted only in a relative import, as in "from . import x".
    if (kind() == Tok::Name || level == 0) dotted_name(&module);
    if (failed_) return;
    if (!expect(Tok::KwImport, "expected 'import'")) return;
    const std::uint32_t amark = static_cast<std::uint32_t>(tree_.alias_store.size());
    if (kind() == Tok::Star) {
        // "import *" is stored as one alias whose name is the '*' text.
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
            // A trailing comma is allowed only inside parentheses.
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

}  // namespace zorvan::pyparse::detail

namespace zorvan::pyparse {

ParseResult parse_module(std::string_view text) {
    ParseResult result;
    // Token offsets are 32-bit, so text too long for them is rejected before tokenizing.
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
    // When both the tokenizer and the parser added errors, they are merged by start offset.
    // stable_sort keeps the existing order among errors that start at the same offset.
    if (lexical > 0 && lexical < result.errors.size()) {
        std::stable_sort(result.errors.begin(), result.errors.end(),
                         [](const SyntaxError& a, const SyntaxError& b) { return a.start < b.start; });
    }
    return result;
}

}  // namespace zorvan::pyparse
