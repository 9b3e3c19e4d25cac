// The syntax tree the parser builds. It is deliberately small: it holds the
// module's statements with byte ranges, the bodies of module-level if and try
// statements (recursively), the direct statements of module-level functions,
// and for assignments, annotated assignments, returns and function return
// annotations the shape of the expressions involved (names, attribute
// accesses, calls; everything else is one OtherExpr node). Nothing inside
// class bodies, loops, with or match statements, or nested functions is kept.
//
// Identifiers are views into the parsed text, which must outlive the tree.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::pyparse {

enum class NodeKind : std::uint8_t {
    // Statements.
    FunctionDef,    // name, returns (a), body; is_async
    ClassDef,       // name
    Return,         // value (a)
    Assign,         // targets, value (a)
    AnnAssign,      // target (b), value (a)
    If,             // body, orelse (an elif is a single If in orelse)
    Try,            // body, handlers (ExceptHandler nodes), orelse, finalbody; is_star for except*
    ExceptHandler,  // body
    Import,         // aliases
    ImportFrom,     // name = module (may be empty), level, aliases
    OtherStmt,      // any other statement
    // Expressions.
    Name,       // name = identifier
    Attribute,  // a = object, name = attribute
    Call,       // a = callee
    OtherExpr,  // any other expression
};

using NodeId = std::int32_t;
inline constexpr NodeId kNoNode = -1;

// A slice of Tree::lists.
struct NodeList {
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
};

struct Alias {
    std::string_view name;    // dotted module name (import) or imported name (from-import), "*" for a star
    std::string_view asname;  // empty when there is no "as"
};

struct AliasList {
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
};

struct Node {
    NodeKind kind = NodeKind::OtherStmt;
    bool is_async = false;
    bool is_star = false;
    std::uint32_t level = 0;
    std::uint32_t start = 0;  // byte range in the source text
    std::uint32_t end = 0;
    std::string_view name;
    NodeId a = kNoNode;
    NodeId b = kNoNode;
    NodeList body;
    NodeList orelse;
    NodeList handlers;
    NodeList finalbody;
    NodeList targets;
    AliasList aliases;
};

struct Tree {
    Tree() = default;
    Tree(Tree&&) noexcept = default;
    Tree& operator=(Tree&&) noexcept = default;
    Tree(const Tree&) = delete;  // names may point into owned_strings
    Tree& operator=(const Tree&) = delete;

    std::vector<Node> nodes;
    std::vector<NodeId> lists;
    std::vector<Alias> alias_store;
    NodeList module_body;
    std::deque<std::string> owned_strings;  // dotted names written with spaces between their parts

    const Node& node(NodeId id) const { return nodes[static_cast<std::size_t>(id)]; }
    std::span<const NodeId> list(NodeList l) const { return {lists.data() + l.begin, l.count}; }
    std::span<const Alias> aliases(AliasList l) const { return {alias_store.data() + l.begin, l.count}; }
};

}  // namespace zorvan::pyparse
