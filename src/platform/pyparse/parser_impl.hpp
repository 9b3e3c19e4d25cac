// Internal declarations of the parser, shared by its implementation files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pyparse/ast.hpp"
#include "platform/pyparse/parser.hpp"
#include "platform/pyparse/token.hpp"

namespace zorvan::pyparse::detail {

// Expression kinds, as far as the grammar's checks need them.
enum class EK : std::uint8_t {
    Error,
    Name,
    Attribute,
    Subscript,
    Starred,
    Tuple,
    List,
    Call,
    Constant,
    True,
    False,
    None,
    Ellipsis,
    FString,
    BinOp,
    UnaryOp,
    BoolOp,
    Compare,
    Lambda,
    IfExp,
    Dict,
    Set,
    ListComp,
    SetComp,
    DictComp,
    GenExp,
    Await,
    Yield,
    NamedExpr,
    Slice,
};

enum ExprFlag : std::uint8_t {
    kParen = 1,     // written in parentheses
    kBadStore = 2,  // a tuple/list/starred holding something that cannot be assigned to
    kBadDel = 4,    // a tuple/list holding something that cannot be deleted
    kBytes = 8,     // a bytes literal
};

// The value of a parsed expression: its kind and range, the first invalid
// assignment target inside it (for tuples and lists), and the tree node when
// one was built.
struct Expr {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    EK kind = EK::Error;
    std::uint8_t flags = 0;
    EK bad_kind = EK::Error;
    NodeId node = kNoNode;
    std::uint32_t bad_start = 0;
    std::uint32_t bad_end = 0;
};

// Which statements of a block become tree nodes.
enum class Build : std::uint8_t {
    None,     // nothing
    Shallow,  // the block's own statements, but not the bodies of its compound statements
    Deep,     // the block's statements and the bodies of its if and try statements
};

class Parser {
public:
    Parser(std::string_view text, const std::vector<Token>& toks, std::vector<SyntaxError>& errors, Tree& tree)
        : text_(text), toks_(toks), errors_(errors), tree_(tree) {}

    void module();

private:
    friend struct DepthGuard;

    // Tokens.
    const Token& cur() const { return toks_[i_]; }
    Tok kind() const { return toks_[i_].kind; }
    Tok peek_kind(std::size_t k = 1) const {
        const std::size_t j = i_ + k;
        return j < toks_.size() ? toks_[j].kind : Tok::EndMarker;
    }
    void advance() {
        if (toks_[i_].kind != Tok::EndMarker) ++i_;
    }
    bool accept(Tok k) {
        if (kind() != k) return false;
        advance();
        return true;
    }
    bool expect(Tok k, const char* message);
    std::string_view text_of(const Token& t) const { return text_.substr(t.start, t.end - t.start); }
    bool at_soft_keyword(std::string_view word) const { return kind() == Tok::Name && text_of(cur()) == word; }
    std::uint32_t prev_end() const { return i_ > 0 ? toks_[i_ - 1].end : 0; }

    // Errors. fail() stops the current statement; report() records a problem
    // and lets parsing go on. At most one error is recorded per statement.
    void fail(const std::string& message);
    void fail_at(std::uint32_t start, std::uint32_t end, const std::string& message);
    void report(std::uint32_t start, std::uint32_t end, const std::string& message);
    bool enter();  // expression depth check; false (and failed) past the limit
    void leave() { --depth_; }

    // Tree building.
    NodeId add_node(NodeKind k, std::uint32_t start, std::uint32_t end);
    NodeList flush(std::size_t mark);
    NodeId materialize(const Expr& e);
    NodeId stmt_node(Build b, NodeKind k, std::uint32_t start);  // adds a statement to the open block

    // Statements.
    void statement(Build b);
    void nested_block_silently();
    void recover();
    void simple_statements(Build b);
    void simple_statement(Build b);
    void expression_statement(Build b);
    NodeList block(Build b, const char* what);
    void dotted_name(std::string_view* out);
    void import_statement(Build b);
    void from_import_statement(Build b);
    void if_statement(Build b, bool is_elif);
    void while_statement(Build b);
    void for_statement(Build b, bool is_async, std::uint32_t start);
    void with_statement(Build b, bool is_async, std::uint32_t start);
    bool with_items_parenthesized();
    void with_item();
    void try_statement(Build b);
    void function_def(Build b, bool is_async, std::uint32_t start);
    void class_def(Build b, std::uint32_t start);
    void decorated(Build b);
    void type_params();
    void parameters(bool lambda);
    void type_alias(Build b);
    bool looks_like_match();
    void match_statement(Build b);

    // Patterns.
    void case_patterns();
    void pattern();
    void maybe_star_pattern(bool* was_star);
    void closed_pattern();
    void sequence_pattern(Tok close);
    void mapping_pattern();
    void class_pattern_args();
    void signed_number_pattern();
    void capture_target();

    // Expressions.
    Expr star_expressions(bool build);
    Expr star_expression(bool build);
    Expr star_named_expression(bool build);
    Expr named_expression(bool build);
    Expr expression(bool build);
    Expr disjunction(bool build);
    Expr comparison(bool build);
    Expr binary(int min_prec, bool build);
    Expr factor(bool build);
    Expr power(bool build);
    Expr primary(bool build);
    Expr atom(bool build);
    Expr strings();
    void fstring(bool* is_bytes);
    void fstring_field(bool nested);
    Expr paren_atom(bool build);
    Expr list_atom();
    Expr brace_atom();
    Expr lambdef();
    Expr yield_expr();
    void arguments(std::uint32_t open_start, bool allow_genexp);
    Expr slices();
    bool comprehension_clauses();
    Expr target(bool starred_ok);
    Expr target_list(Tok stop1, Tok stop2);
    void check_store(const Expr& e, const char* context);
    void check_del(const Expr& e);

    std::string_view text_;
    const std::vector<Token>& toks_;
    std::vector<SyntaxError>& errors_;
    Tree& tree_;
    std::size_t i_ = 0;
    int depth_ = 0;
    bool failed_ = false;                   // the current statement cannot go on
    bool stmt_error_ = false;               // an error was recorded for the current statement
    bool last_failed_ = false;              // the previous statement ended in a failure
    bool speculating_ = false;              // errors are not recorded while trying an alternative
    bool spec_error_ = false;               // an error occurred while speculating
    std::vector<NodeId> scratch_;           // statements and targets of the blocks being parsed
    std::size_t match_scan_end_ = 0;        // end of the logical line last scanned for "match"
    Tok match_scan_last_ = Tok::EndMarker;  // and its last token
};

struct DepthGuard {
    explicit DepthGuard(Parser& p) : parser(p), ok(p.enter()) {}
    ~DepthGuard() { parser.leave(); }
    Parser& parser;
    bool ok;
};

// Values of expressions.
inline Expr mk(EK k, std::uint32_t start, std::uint32_t end) {
    Expr e;
    e.kind = k;
    e.start = start;
    e.end = end;
    return e;
}

inline bool store_ok(const Expr& e) {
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

inline bool del_ok(const Expr& e) {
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
inline void absorb(Expr& seq, const Expr& e) {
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

inline Expr starred(std::uint32_t start, const Expr& inner) {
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

// Whether a token can begin an expression.
bool starts_expression(Tok k);
const char* store_name(EK kind);

}  // namespace zorvan::pyparse::detail
