/*
 * Summarises one Python module for FastAPI discovery by parsing it once and walking only its
 * top-level statements in passes whose order matters: import_pass learns which names stand for
 * FastAPI, APIRouter and the fastapi package; function_pass uses those aliases to find factory
 * functions; assignment_pass needs both to sort assignments into instance bindings, router use or
 * calls of other names; collect_names then also gathers names bound inside if and try bodies. The
 * Scan helper carries the alias sets shared by the passes and writes into the caller's summary
 * through a reference. Syntax errors are turned into line and column spans, and scanning goes on
 * over whatever tree the parser recovered.
 */
#include "ecosystems/python/entrypoint/module_scan.hpp"

#include "platform/pyparse/line_index.hpp"
#include "platform/pyparse/parser.hpp"

namespace zorvan::python {
namespace {

using pyparse::Node;
using pyparse::NodeId;
using pyparse::NodeKind;
using pyparse::Tree;

using NameSet = std::set<std::string, std::less<>>;

// State shared by the passes. `out` refers to the caller's summary, so a Scan must not outlive it;
// factory_names is filled by function_pass and read by classify.
struct Scan {
    const Tree& tree;
    NameSet fastapi_aliases;
    NameSet router_aliases;
    NameSet package_aliases;
    NameSet factory_names;
    ModuleSummary& out;

    // Maps an absent child to nullptr, so optional parts such as a missing annotation or value can
    // be tested the same way as present ones.
    const Node* node(NodeId id) const { return id == pyparse::kNoNode ? nullptr : &tree.node(id); }

    // A name in the class's alias set, or <package alias>.<class name>.
    bool refers_to(NodeId id, std::string_view class_name, const NameSet& aliases) const {
        // Only one attribute level is matched: with "import fastapi as fa", package_aliases holds
        // "fa" and "fa.FastAPI" matches, but "x.fa.FastAPI" does not, because its object is an
        // Attribute rather than a Name.
        const Node* n = node(id);
        if (n == nullptr) return false;
        if (n->kind == NodeKind::Name) return aliases.find(n->name) != aliases.end();
        if (n->kind == NodeKind::Attribute && n->name == class_name) {
            const Node* object = node(n->a);
            return object != nullptr && object->kind == NodeKind::Name &&
                   package_aliases.find(object->name) != package_aliases.end();
        }
        return false;
    }
    bool refers_to_fastapi(NodeId id) const { return refers_to(id, "FastAPI", fastapi_aliases); }
    bool refers_to_router(NodeId id) const { return refers_to(id, "APIRouter", router_aliases); }

    void import_pass() {
        for (const NodeId id : tree.list(tree.module_body)) {
            const Node& s = tree.node(id);
            // A dotted "import fastapi.routing" binds the whole dotted text here, so it does not
            // register a package alias; only a plain "import fastapi" or "import fastapi as x"
            // does.
            if (s.kind == NodeKind::Import) {
                for (const auto& alias : tree.aliases(s.aliases)) {
                    const std::string bound(alias.asname.empty() ? alias.name : alias.asname);
                    out.module_names.insert(bound);
                    if (alias.name == "fastapi") package_aliases.insert(bound);
                }
            } else if (s.kind == NodeKind::ImportFrom) {
                for (const auto& alias : tree.aliases(s.aliases)) {
                    const std::string bound(alias.asname.empty() ? alias.name : alias.asname);
                    out.module_names.insert(bound);
                    // Only an absolute "from fastapi import ..." defines aliases; a relative
                    // import of a module named fastapi is ignored.
                    if (s.level == 0 && s.name == "fastapi") {
                        if (alias.name == "APIRouter") router_aliases.insert(bound);
                        if (alias.name == "FastAPI") fastapi_aliases.insert(bound);
                    }
                    // Star imports and imports with two or more leading dots are not recorded as
                    // possible re-exports.
                    if (s.level <= 1 && alias.name != "*") {
                        out.from_imports.push_back(
                            FromImportRecord{bound, std::string(s.name), std::string(alias.name), s.level});
                    }
                }
            }
        }
    }

    // Only the callee is checked; the call's arguments are not examined.
    bool is_fastapi_call(NodeId id) const {
        const Node* value = node(id);
        return value != nullptr && value->kind == NodeKind::Call && refers_to_fastapi(value->a);
    }

    // Annotated "-> FastAPI", or a statement directly in the body returning
    // a FastAPI(...) call or a local name bound earlier, directly in the
    // body, to such a call ("application = FastAPI(); ...; return application").
    bool is_factory(const Node& f) const {
        if (refers_to_fastapi(f.a)) return true;
        NameSet locals;
        auto bind = [&](NodeId target_id) {
            const Node* target = node(target_id);
            if (target != nullptr && target->kind == NodeKind::Name) locals.insert(std::string(target->name));
        };
        // Only statements directly in the body count, in order: a return inside an if is not seen,
        // and "return app" counts only if "app = FastAPI()" came earlier. A later rebinding of
        // that name to something else does not remove it from locals.
        for (const NodeId id : tree.list(f.body)) {
            const Node& s = tree.node(id);
            if (s.kind == NodeKind::Assign && is_fastapi_call(s.a)) {
                for (const NodeId t : tree.list(s.targets)) bind(t);
            } else if (s.kind == NodeKind::AnnAssign && s.a != pyparse::kNoNode && is_fastapi_call(s.a)) {
                bind(s.b);
            } else if (s.kind == NodeKind::Return) {
                if (is_fastapi_call(s.a)) return true;
                const Node* value = node(s.a);
                if (value != nullptr && value->kind == NodeKind::Name && locals.count(value->name) > 0) return true;
            }
        }
        return false;
    }

    void function_pass() {
        for (const NodeId id : tree.list(tree.module_body)) {
            const Node& s = tree.node(id);
            if (s.kind != NodeKind::FunctionDef) continue;
            out.module_names.insert(std::string(s.name));
            // is_factory does not consult factory_names, so a function that returns another local
            // factory's call is not itself a factory.
            if (is_factory(s)) out.factory_functions.emplace_back(s.name);
        }
        // Must be filled before assignment_pass, where classify looks callees up here.
        factory_names.insert(out.factory_functions.begin(), out.factory_functions.end());
    }

    void classify(NodeId target_id, NodeId value_id) {
        const Node* target = node(target_id);
        const Node* value = node(value_id);
        if (target == nullptr || value == nullptr) return;
        // Tuple or attribute targets and non-call values are dropped.
        if (target->kind != NodeKind::Name || value->kind != NodeKind::Call) return;
        if (refers_to_fastapi(value->a)) {
            out.instance_bindings.emplace_back(target->name);
        } else if (refers_to_router(value->a)) {
            out.router_used = true;
        } else {
            // Example: "app = create_app()" with create_app a factory of this module adds "app" to
            // instance_bindings; "app = build()" with build imported or undefined adds {app,
            // build} to assigned_calls. Attribute callees such as "mod.make()" are recorded
            // nowhere.
            const Node* callee = node(value->a);
            if (callee != nullptr && callee->kind == NodeKind::Name) {
                if (factory_names.count(callee->name) > 0) {
                    out.instance_bindings.emplace_back(target->name);
                } else {
                    out.assigned_calls.push_back(AssignedCall{std::string(target->name), std::string(callee->name)});
                }
            }
        }
    }

    void assignment_pass() {
        for (const NodeId id : tree.list(tree.module_body)) {
            const Node& s = tree.node(id);
            if (s.kind == NodeKind::Assign) {
                // Each target of a chained "a = b = FastAPI()" is classified, so both names become
                // instance bindings.
                for (const NodeId t : tree.list(s.targets)) {
                    const Node* target = node(t);
                    if (target != nullptr && target->kind == NodeKind::Name) {
                        out.module_names.insert(std::string(target->name));
                    }
                    classify(t, s.a);
                }
            } else if (s.kind == NodeKind::AnnAssign) {
                const Node* target = node(s.b);
                if (target != nullptr && target->kind == NodeKind::Name) {
                    out.module_names.insert(std::string(target->name));
                }
                if (s.a != pyparse::kNoNode) classify(s.b, s.a);
            }
        }
    }

    // Names bound at module level, also inside if and try statements. The
    // tree holds those bodies only as deep as the indentation allows, so the
    // recursion is bounded.
    void collect_names(pyparse::NodeList body) {
        for (const NodeId id : tree.list(body)) {
            const Node& s = tree.node(id);
            switch (s.kind) {
                case NodeKind::FunctionDef:
                case NodeKind::ClassDef:
                    out.module_names.insert(std::string(s.name));
                    break;
                case NodeKind::Assign:
                    for (const NodeId t : tree.list(s.targets)) {
                        const Node* target = node(t);
                        if (target != nullptr && target->kind == NodeKind::Name) {
                            out.module_names.insert(std::string(target->name));
                        }
                    }
                    break;
                case NodeKind::AnnAssign: {
                    const Node* target = node(s.b);
                    if (target != nullptr && target->kind == NodeKind::Name) {
                        out.module_names.insert(std::string(target->name));
                    }
                    break;
                }
                case NodeKind::Import:
                    for (const auto& alias : tree.aliases(s.aliases)) {
                        out.module_names.insert(std::string(
                            alias.asname.empty() ? alias.name.substr(0, alias.name.find('.')) : alias.asname));
                    }
                    break;
                case NodeKind::ImportFrom:
                    for (const auto& alias : tree.aliases(s.aliases)) {
                        if (alias.asname.empty() && alias.name == "*") continue;
                        out.module_names.insert(std::string(alias.asname.empty() ? alias.name : alias.asname));
                    }
                    break;
                case NodeKind::If:
                    collect_names(s.body);
                    collect_names(s.orelse);
                    break;
                case NodeKind::Try:
                    collect_names(s.body);
                    // Each except handler contributes its own body.
                    for (const NodeId h : tree.list(s.handlers)) collect_names(tree.node(h).body);
                    collect_names(s.orelse);
                    collect_names(s.finalbody);
                    break;
                default:
                    break;
            }
        }
    }
};

}  // namespace

ModuleSummary scan_module(std::string_view source) {
    ModuleSummary summary;
    const pyparse::ParseResult parsed = pyparse::parse_module(source);
    if (!parsed.errors.empty()) {
        const pyparse::LineIndex lines(source);
        for (const auto& e : parsed.errors) {
            // Errors past kMaxReportedSyntaxErrors are dropped.
            if (summary.syntax_errors.size() == kMaxReportedSyntaxErrors) break;
            const auto a = lines.position(e.start);
            const auto b = lines.position(e.end);
            summary.syntax_errors.push_back(ModuleSyntaxError{e.message, Span{a.line, a.column, b.line, b.column}});
        }
    }
    // Aggregate order follows Scan's fields: the tree, four empty name sets, then the summary to
    // fill.
    Scan scan{parsed.tree, {}, {}, {}, {}, summary};
    scan.import_pass();
    scan.function_pass();
    scan.assignment_pass();
    // Importing APIRouter by name sets router_used even when it is never called.
    if (!scan.router_aliases.empty()) summary.router_used = true;
    scan.collect_names(parsed.tree.module_body);
    return summary;
}

}  // namespace zorvan::python
