/*
 * Finds the app object of the non-FastAPI frameworks in the constructor table by parsing modules,
 * never running them. Scanner reads one module's top-level statements: a first pass maps imported
 * names to qualified names, a second records instances built by a known constructor, local
 * factories returning one, and calls of from-imported functions. Search holds one application's
 * state: the read cache and its limit, parsed results, the pending flag and the wider-search
 * budget. find_framework_target tries start-command targets first, then each listed framework in
 * table order (Django through its settings, Flask and Quart through env files, then conventional
 * modules and for some a wider search). A requested module still to arrive ends the run with an
 * empty outcome.
 */
#include "ecosystems/python/entrypoint/framework_targets.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/python/entrypoint/entrypoint.hpp"
#include "ecosystems/python/entrypoint/module_scan.hpp"
#include "fileset/test_data.hpp"
#include "platform/pyparse/parser.hpp"
#include "platform/pyparse/unicode.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::python {
namespace {

using pyparse::Node;
using pyparse::NodeId;
using pyparse::NodeKind;
using pyparse::Tree;

// In the catalogue's order of the frameworks.
constexpr AppConstructor kConstructors[] = {
    {"django", "django.core.wsgi.get_wsgi_application", "wsgi"},
    {"django", "django.core.asgi.get_asgi_application", "asgi"},
    {"django", "channels.routing.ProtocolTypeRouter", "asgi"},
    {"flask", "flask.Flask", "wsgi"},
    {"litestar", "litestar.Litestar", "asgi"},
    {"litestar", "litestar.app.Litestar", "asgi"},
    {"starlette", "starlette.applications.Starlette", "asgi"},
    {"quart", "quart.Quart", "asgi"},
    {"sanic", "sanic.Sanic", "asgi"},
    {"falcon", "falcon.App", "wsgi"},
    {"falcon", "falcon.API", "wsgi"},
    {"falcon", "falcon.asgi.App", "asgi"},
};

// Modules a framework's runner or its documentation names first, relative to
// the application directory; then each package's heads (kPackageHeads).
constexpr std::string_view kConventionalModules[] = {
    "app.py",          "wsgi.py",    "asgi.py",     "main.py",    "application.py", "server.py",   "api.py",
    "app/__init__.py", "app/app.py", "app/main.py", "src/app.py", "src/main.py",    "src/wsgi.py", "src/asgi.py"};
// File names tried inside each package found directly in the application directory or its src, in
// this order, after kConventionalModules.
constexpr std::string_view kPackageHeads[] = {"__init__.py", "app.py", "wsgi.py", "asgi.py", "main.py"};

// The frameworks whose app object is also looked for by the wider search
// when the conventional modules hold none.
constexpr std::string_view kWiderSearchFrameworks[] = {"litestar", "starlette", "sanic", "falcon"};

// Modules read per application before the wider search; the result is
// partial beyond. The wider search adds its own budget.
constexpr std::size_t kMaxModules = 64;
// From-imported factories followed per module.
constexpr std::size_t kMaxFollowedImports = 8;
// Attribute chains followed when qualifying a callee.
constexpr std::size_t kMaxChain = 16;

// The modules beside Django's settings that hold its application.
constexpr std::string_view kWsgiFirst[] = {"wsgi.py", "asgi.py"};
// Used instead of kWsgiFirst when a start command runs an ASGI server other than fastapi.
constexpr std::string_view kAsgiFirst[] = {"asgi.py", "wsgi.py"};

// A module that calls one of these may build its app with an imported
// factory, so it is parsed whatever framework is looked for.
constexpr std::string_view kFactoryCalls[] = {"create_app(",         "make_app(",        "get_app(",    "build_app(",
                                              "create_application(", "get_application(", "app_factory("};

// Preferred names: the first found wins, then source order.
constexpr std::string_view kInstanceNames[] = {"app", "application"};
// Tie-breakers for choose: a binding with one of these names beats the others of its framework,
// and the earlier name in the list wins.
constexpr std::string_view kFactoryNames[] = {"create_app", "make_app"};

// Fills out from one parsed module. import_pass must run before binding_pass, because binding
// relies on qualified and imported to recognise constructors and cross-module factory calls.
struct Scanner {
    const Tree& tree;
    // "import a.b" binds "a" to "a"; "import a.b as c" binds "c" to "a.b"; "from x import y as z"
    // binds "z" to "x.y". A later import of the same name replaces the earlier one.
    std::map<std::string, std::string, std::less<>> qualified;  // bound name -> qualified name
    // Names from-imported from a module of the application (level 0 or 1).
    std::map<std::string, ImportedCall, std::less<>> imported;
    // The caller's result, written by binding_pass in source order.
    FrameworkApps& out;

    // Maps the parser's kNoNode to nullptr so chains can be walked until they end.
    const Node* node(NodeId id) const { return id == pyparse::kNoNode ? nullptr : &tree.node(id); }

    // "a.b.c" for a chain of names and attributes; empty otherwise.
    std::string dotted(NodeId id) const {
        // Collects names from the outermost attribute inward through each node's a link. For
        // flask.Flask the parts are ["Flask", "flask"], joined in reverse as "flask.Flask". A
        // call, subscript or other node in the chain yields an empty result.
        std::vector<std::string_view> parts;
        for (const Node* n = node(id); n != nullptr; n = node(n->a)) {
            // A chain longer than kMaxChain parts is treated as unqualifiable rather than joined.
            if (parts.size() == kMaxChain) return {};
            parts.push_back(n->name);
            if (n->kind == NodeKind::Name) break;
            if (n->kind != NodeKind::Attribute) return {};
        }
        std::string out;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!out.empty()) out += '.';
            out += *it;
        }
        return out;
    }

    const AppConstructor* constructor_named(NodeId callee) const {
        const std::string d = dotted(callee);
        if (d.empty()) return nullptr;
        // Only the first segment is looked up, and the rest of the chain is appended. With "import
        // falcon.asgi" the callee falcon.asgi.App becomes "falcon" + ".asgi.App". A name that was
        // never imported gives nothing, so a locally defined class named Flask never matches.
        const std::string_view first = std::string_view(d).substr(0, d.find('.'));
        const auto bound = qualified.find(first);
        if (bound == qualified.end()) return nullptr;
        const std::string name = bound->second + d.substr(first.size());
        for (const AppConstructor& c : kConstructors) {
            if (c.qualified == name) return &c;
        }
        return nullptr;
    }

    // Only a direct call expression counts; a bare reference to a constructor is not an instance.
    const AppConstructor* constructor_called(NodeId value) const {
        const Node* v = node(value);
        return v != nullptr && v->kind == NodeKind::Call ? constructor_named(v->a) : nullptr;
    }

    // Only top-level statements are seen; imports inside functions or conditionals are not
    // recorded.
    void import_pass() {
        for (const NodeId id : tree.list(tree.module_body)) {
            const Node& s = tree.node(id);
            for (const auto& alias : tree.aliases(s.aliases)) {
                if (s.kind == NodeKind::Import) {
                    const std::string_view bound =
                        alias.asname.empty() ? alias.name.substr(0, alias.name.find('.')) : alias.asname;
                    qualified[std::string(bound)] = std::string(alias.asname.empty() ? bound : alias.name);
                } else if (s.kind == NodeKind::ImportFrom && alias.name != "*") {
                    const std::string_view bound = alias.asname.empty() ? alias.name : alias.asname;
                    // Relative imports are never qualified, so they can never match a
                    // constructor's qualified name.
                    if (s.level == 0)
                        qualified[std::string(bound)] = std::string(s.name) + "." + std::string(alias.name);
                    // "from . import x" has an empty module name and is skipped; deeper relative
                    // levels are not followed either.
                    if (s.level <= 1 && !s.name.empty()) {
                        imported[std::string(bound)] = {std::string(s.name), std::string(alias.name), s.level};
                    }
                }
            }
        }
    }

    // A function whose a node already qualifies to a constructor counts at once. Otherwise only
    // statements directly in the body are examined in order, so assignments inside if, with or try
    // blocks are not tracked.
    const AppConstructor* factory_of(const Node& f) const {
        if (const AppConstructor* annotated = constructor_named(f.a)) return annotated;
        // Local name to constructor for earlier assignments in the body; reassigning a name to
        // another constructor call replaces the entry.
        std::map<std::string_view, const AppConstructor*> locals;
        for (const NodeId id : tree.list(f.body)) {
            const Node& s = tree.node(id);
            if (s.kind == NodeKind::Assign) {
                if (const AppConstructor* c = constructor_called(s.a)) {
                    for (const NodeId t : tree.list(s.targets)) {
                        if (const Node* target = node(t); target && target->kind == NodeKind::Name) {
                            locals[target->name] = c;
                        }
                    }
                }
            } else if (s.kind == NodeKind::AnnAssign) {
                // For an annotated assignment, b is the target and a the value (binding_pass
                // passes them the same way).
                const Node* target = node(s.b);
                const AppConstructor* c = constructor_called(s.a);
                if (c && target && target->kind == NodeKind::Name) locals[target->name] = c;
            } else if (s.kind == NodeKind::Return) {
                if (const AppConstructor* c = constructor_called(s.a)) return c;
                const Node* value = node(s.a);
                if (value && value->kind == NodeKind::Name) {
                    const auto local = locals.find(value->name);
                    if (local != locals.end()) return local->second;
                }
            }
        }
        return nullptr;
    }

    // Records one module-level assignment. Only a plain name target counts; tuple, attribute and
    // subscript targets are ignored.
    void bind(NodeId target_id, NodeId value_id) {
        const Node* target = node(target_id);
        if (target == nullptr || target->kind != NodeKind::Name) return;
        if (const AppConstructor* c = constructor_called(value_id)) {
            out.instances.push_back({std::string(target->name), c});
        } else if (const Node* value = node(value_id); value && value->kind == NodeKind::Call) {
            // A module-level call of the module's own factory builds an instance.
            const Node* callee = node(value->a);
            if (callee == nullptr || callee->kind != NodeKind::Name) return;
            // out.factories holds only functions defined above this statement, since binding_pass
            // runs in source order, so a call placed before the def is not matched.
            for (const FrameworkBinding& f : out.factories) {
                if (callee->name == f.name) {
                    out.instances.push_back({std::string(target->name), f.constructor});
                    return;
                }
            }
            // Maybe a factory of another module: the search follows it.
            if (const auto from = imported.find(callee->name); from != imported.end()) {
                ImportedCall call = from->second;
                call.target = std::string(target->name);
                out.imported_calls.push_back(std::move(call));
            }
        }
    }

    // Functions are checked for factories and assignments bound in one ordered pass; that order is
    // what lets a later call reuse an earlier factory.
    void binding_pass() {
        for (const NodeId id : tree.list(tree.module_body)) {
            const Node& s = tree.node(id);
            if (s.kind == NodeKind::FunctionDef) {
                if (const AppConstructor* c = factory_of(s)) out.factories.push_back({std::string(s.name), c});
            } else if (s.kind == NodeKind::Assign) {
                for (const NodeId t : tree.list(s.targets)) bind(t, s.a);
            } else if (s.kind == NodeKind::AnnAssign) {
                bind(s.b, s.a);
            }
        }
    }
};

// The binding named name, else the first of the preferred names, else the
// first in source order.
const FrameworkBinding* choose(const std::vector<FrameworkBinding>& bindings,
                               std::span<const std::string_view> preferred, std::string_view framework) {
    // An empty framework keeps every binding; otherwise only the framework's own bindings compete.
    std::vector<const FrameworkBinding*> own;
    for (const FrameworkBinding& b : bindings) {
        if (framework.empty() || b.constructor->framework == framework) own.push_back(&b);
    }
    // Preferred names are tried in list order before source order. Instances [api, app] of flask
    // give "app"; [api, web] give "api".
    for (const std::string_view name : preferred) {
        for (const FrameworkBinding* b : own) {
            if (b->name == name) return b;
        }
    }
    return own.empty() ? nullptr : own.front();
}

// The first binding of the name in source order, even when the same name is bound again later.
const FrameworkBinding* find_named(const std::vector<FrameworkBinding>& bindings, std::string_view name) {
    for (const FrameworkBinding& b : bindings) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

// The dotted module name of a module file relative to root ("" = the
// repository root), or nothing when it does not lie there.
std::optional<std::string> module_name_under(std::string_view path, std::string_view root) {
    // A path equal to the root has an empty relative path and is not a module.
    const auto relative = repo_path::relative_to(path, root);
    if (!relative || relative->empty()) return std::nullopt;
    std::string rel(*relative);
    if (rel.ends_with("/__init__.py")) {
        // 12 is the length of "/__init__.py": "pkg/sub/__init__.py" becomes "pkg/sub", then
        // "pkg.sub"; "main.py" becomes "main".
        rel.resize(rel.size() - 12);
    } else if (rel.ends_with(".py")) {
        rel.resize(rel.size() - 3);
    } else {
        return std::nullopt;
    }
    std::replace(rel.begin(), rel.end(), '/', '.');
    return rel;
}

// A string literal in single or double quotes without escapes, unquoted.
std::optional<std::string_view> plain_string(std::string_view s) {
    s = text::trim_ascii(s);
    // Both ends must carry the same quote: "\"proj.settings\"" gives proj.settings, while
    // mismatched or missing quotes give nothing.
    if (s.size() < 2 || (s.front() != '"' && s.front() != '\'') || s.back() != s.front()) return std::nullopt;
    const std::string_view inner = s.substr(1, s.size() - 2);
    // Any quote or backslash inside rejects the value, so escaped strings and triple-quoted
    // strings are not read.
    if (inner.find_first_of("\"'\\") != std::string_view::npos) return std::nullopt;
    return inner;
}

// The search for one application: the modules read so far and whether one
// it needed is still to come.
struct Search {
    const fileset::FileSet& files;
    std::string app_dir;
    // The applications nested in this one: their modules are theirs.
    std::span<const std::string> nested_application_dirs;
    // Set once a wanted file was requested but has no content yet; each search step then returns
    // nothing so that no entrypoint rests on an incomplete view.
    bool pending = false;
    // Counts distinct listed files read, cache hits excluded; compared against max_reads.
    std::size_t reads = 0;
    // Raised by wider to kMaxModules + kWiderSearchModules, i.e. 1064, once a wider search starts.
    std::size_t max_reads = kMaxModules;
    std::optional<WiderSearchBudget> budget;  // once a wider search has started
    // Unavailable contents are cached as empty optionals too, so a failed read is neither retried
    // nor charged again.
    std::map<std::string, std::optional<std::string>, std::less<>> texts;
    // Parsed results per path, including instances added by following imported factories.
    std::map<std::string, FrameworkApps, std::less<>> scanned;

    std::optional<std::string> read(const std::string& path) {
        // An unlisted path costs nothing, which is why candidate lists may name files that do not
        // exist.
        if (!files.contains(path)) return std::nullopt;
        if (const auto known = texts.find(path); known != texts.end()) return known->second;
        // At the limit the file set is marked incomplete and the module is treated as unavailable.
        if (reads >= max_reads) {
            files.incomplete = true;
            return std::nullopt;
        }
        ++reads;
        // want comes before read_text so an inventory caller has this path requested, in read
        // order, even when the content is not there yet.
        files.want(path);
        std::optional<std::string> text = files.read_text(path);
        // Only a requested file with no content makes the search pending; a listed file that
        // read_text cannot give otherwise counts as unreadable.
        if (!text && files.is_requested(path)) pending = true;
        texts.emplace(path, text);
        return text;
    }

    // The module's app objects; nothing when it cannot be read or its text
    // names none of words nor a factory call (a cheap test before parsing;
    // no words, no test).
    const FrameworkApps* apps(const std::string& path, std::span<const std::string_view> words = {}) {
        // Reads the module through the cache, applies the word test, then parses at most once per
        // path.
        const auto text = read(path);
        // Looking for flask with words {"Flask"}, a module holding neither "Flask" nor a factory
        // call such as "create_app(" is not parsed. An empty words span skips the test.
        if (!text || (!words.empty() && !names_any(*text, words) && !names_any(*text, kFactoryCalls))) {
            return nullptr;
        }
        auto known = scanned.find(path);
        if (known == scanned.end()) {
            FrameworkApps found = scan_framework_apps(*text);
            // Imported factories are followed before caching, so later lookups of the same path
            // see those instances too.
            follow_imported_factories(path, found);
            known = scanned.emplace(path, std::move(found)).first;
        }
        return &known->second;
    }

    // "app = create_app()" with create_app from-imported from a module of
    // the application that defines it as a factory binds an instance (one
    // hop, at most kMaxFollowedImports per module).
    void follow_imported_factories(const std::string& path, FrameworkApps& found) {
        std::size_t followed = 0;
        for (const ImportedCall& call : found.imported_calls) {
            // Stops at kMaxFollowedImports followed calls or as soon as a read is pending.
            if (followed == kMaxFollowedImports || pending) return;
            std::optional<std::string> file;
            // A level-1 import resolves beside the importing module; an absolute one under the
            // application directory, then its src.
            if (call.level == 1) {
                file = module_file(files, repo_path::parent(path), call.module);
            } else if (const auto in_app = module_in_app(call.module)) {
                file = in_app->first;
            }
            // Unresolved modules, the module itself and files outside the application are skipped
            // without counting toward the limit.
            if (!file || *file == path || !repo_path::is_within(*file, app_dir)) continue;
            ++followed;
            const auto text = read(*file);
            if (!text) continue;
            // The other module is parsed directly rather than through apps, so its own imported
            // calls are not followed: one hop only.
            const FrameworkApps other = scan_framework_apps(*text);
            // Only a factory defined there counts; an instance imported from it binds nothing
            // here.
            if (const FrameworkBinding* f = find_named(other.factories, call.name)) {
                found.instances.push_back({call.target, f->constructor});
            }
        }
    }

    // The entrypoint of attribute in the module file, its module name and
    // import root as discovery computes them (packages climbed through their
    // __init__.py).
    Entrypoint entrypoint(const std::string& path, const std::string& attribute, bool factory,
                          std::string_view kind) const {
        // A summary holding just this attribute makes resolve_app_in_module choose it, so module
        // name and import root come out as discovery computes them; its origin is not used
        // further.
        ModuleSummary summary;
        summary.instance_bindings = {attribute};
        // Drops the application directory and its slash: app_dir "svc" and path "svc/pkg/app.py"
        // give "pkg/app.py".
        const std::string relative(app_dir.empty() ? path : path.substr(app_dir.size() + 1));
        auto r = resolve_app_in_module(files, app_dir, path, relative, summary, EntrypointOrigin::FilenameConvention);
        Entrypoint e;
        e.kind = std::string(kind);
        // When no resolution comes back the module stays empty and the import root falls back to
        // ".".
        e.module = r ? r->module : std::string();
        e.attribute = attribute;
        e.is_factory = factory;
        e.import_root = r ? r->import_root : std::string(".");
        e.source = "inferred";
        e.as_string = e.module + ":" + e.attribute;
        return e;
    }

    // The module file a dotted name names under the application's roots.
    std::optional<std::pair<std::string, std::string>> module_in_app(std::string_view module) const {
        // The application directory wins over its src; the root that matched is returned alongside
        // the file for use as the import root.
        for (const std::string& root : {app_dir, repo_path::join(app_dir, "src")}) {
            if (auto file = module_file(files, root, module)) return std::make_pair(*file, root);
        }
        return std::nullopt;
    }

    // A start command's target that names an app object. A target of the
    // application's own files whose module or attribute does not exist adds
    // a ZR113 to problems.
    std::optional<Entrypoint> start_target(const commands::StartTarget& t, std::vector<Diagnostic>& problems) {
        // Targets without an attribute, or with one that is not an identifier, name no app object
        // and are passed over silently.
        if (t.attribute.empty() || !pyparse::is_identifier(t.attribute)) return std::nullopt;
        // Problems are reported only for targets declared inside the application directory; others
        // fail silently.
        const bool report = t.in_application_dir;
        std::optional<std::string> file;
        if (!t.file.empty()) {
            if (files.contains(t.file)) file = t.file;
            if (!file && report && repo_path::is_within(t.file, app_dir)) {
                problems.push_back(
                    diagnostics::zr113(t.command, t.declaring_file, "module file " + t.file + " not found"));
            }
        } else {
            // A module that is not a dotted identifier cannot be resolved and gives no diagnostic.
            if (!pyparse::is_dotted_identifier(t.module)) return std::nullopt;
            // The target's own import roots are tried in order; the first that holds the module
            // wins.
            for (const std::string& root : t.import_roots) {
                file = module_file(files, root, t.module);
                if (file) break;
            }
            if (!file && report) {
                problems.push_back(
                    diagnostics::zr113(t.command, t.declaring_file, "module `" + t.module + "` not found"));
            }
        }
        // A module outside the application belongs to another application and is not read.
        if (!file || !repo_path::is_within(*file, app_dir)) return std::nullopt;
        const auto text = read(*file);
        if (!text) return std::nullopt;
        // The module-level name check runs only for reported targets; other targets go straight to
        // the app-object lookup.
        if (report && scan_module(*text).module_names.count(t.attribute) == 0) {
            problems.push_back(diagnostics::zr113(t.command, t.declaring_file,
                                                  "`" + t.attribute + "` is not bound at module level of " + *file));
            return std::nullopt;
        }
        // No word filter, so the named module is always parsed.
        const FrameworkApps* found = apps(*file);
        if (!found) return std::nullopt;
        if (const FrameworkBinding* b = find_named(found->instances, t.attribute)) {
            return entrypoint(*file, b->name, false, b->constructor->kind);
        }
        // A factory counts only when the target says it is called as one; an instance of the name
        // is preferred either way.
        if (const FrameworkBinding* b = find_named(found->factories, t.attribute); b && t.factory) {
            return entrypoint(*file, b->name, true, b->constructor->kind);
        }
        return std::nullopt;
    }

    // The framework's app object in one module: an instance, else a factory.
    std::optional<Entrypoint> in_module(const std::string& path, std::string_view framework,
                                        std::span<const std::string_view> words) {
        // Instance before factory, each chosen among the framework's own bindings by preferred
        // name, then source order.
        const FrameworkApps* found = apps(path, words);
        if (!found) return std::nullopt;
        if (const FrameworkBinding* b = choose(found->instances, kInstanceNames, framework)) {
            return entrypoint(path, b->name, false, b->constructor->kind);
        }
        if (const FrameworkBinding* b = choose(found->factories, kFactoryNames, framework)) {
            return entrypoint(path, b->name, true, b->constructor->kind);
        }
        return std::nullopt;
    }

    // The conventional modules, then the heads of the packages directly in
    // the application directory and in its src (each once).
    std::vector<std::string> conventional_modules() const {
        std::vector<std::string> modules;
        // Conventional names are listed whether or not they exist; read skips unlisted ones for
        // free.
        for (const std::string_view name : kConventionalModules) modules.push_back(repo_path::join(app_dir, name));
        for (const std::string& dir : {app_dir, repo_path::join(app_dir, "src")}) {
            const std::string prefix = dir.empty() ? std::string() : dir + "/";
            // The sorted entries from prefix onward are all descendants; with app_dir "" the whole
            // repository is walked.
            for (auto it = files.entries.lower_bound(prefix);
                 it != files.entries.end() && it->first.starts_with(prefix); ++it) {
                const std::string_view rest = std::string_view(it->first).substr(prefix.size());
                const std::size_t slash = rest.find('/');
                // Only a direct "name/__init__.py" marks a package: "api/__init__.py" adds
                // api/__init__.py, api/app.py, api/wsgi.py, api/asgi.py and api/main.py.
                if (slash == std::string_view::npos || rest.substr(slash + 1) != "__init__.py") continue;
                const std::string_view name = rest.substr(0, slash);
                // Hidden directories and test-data directories are not treated as packages.
                if (name.starts_with('.') || fileset::is_test_data_dir(name)) continue;
                const std::string package = prefix + std::string(rest.substr(0, slash));
                for (const std::string_view head : kPackageHeads) modules.push_back(repo_path::join(package, head));
            }
        }
        std::set<std::string, std::less<>> seen;
        // Keeps the first occurrence of each path, so app/__init__.py keeps its place among the
        // conventional names.
        std::erase_if(modules, [&](const std::string& path) { return !seen.insert(path).second; });
        return modules;
    }

    std::optional<Entrypoint> conventional(std::string_view framework, std::span<const std::string_view> words) {
        for (const std::string& path : conventional_modules()) {
            auto found = in_module(path, framework, words);
            // pending is checked before found, so a result found while another request is
            // outstanding is dropped.
            if (pending) return std::nullopt;
            if (found) return found;
        }
        return std::nullopt;
    }

    bool in_other_application(std::string_view path) const {
        return std::any_of(nested_application_dirs.begin(), nested_application_dirs.end(),
                           [&](const std::string& d) { return repo_path::is_within(path, d); });
    }

    // After the conventional modules: the wider search's modules, nearest
    // first, within its budget (shared by the frameworks of the
    // application). An inventory caller is asked for them in that order in
    // one batch; once one is still to come, the rest are only requested.
    std::optional<Entrypoint> wider(std::string_view framework, std::span<const std::string_view> words) {
        // Once pending, no new reads are started.
        if (pending) return std::nullopt;
        // The budget is created once per application, starting with the modules already read;
        // later frameworks reuse it, so a module already charged is visited free.
        if (!budget) budget = WiderSearchBudget{reads};
        max_reads = kMaxModules + kWiderSearchModules;
        files.widen_source_batch(kWiderSearchModules);
        std::set<std::string, std::less<>> examined;
        for (std::string& path : conventional_modules()) {
            // Conventional modules already read, even unavailable ones, are skipped by the walk so
            // they are not examined twice.
            if (texts.count(path) > 0) examined.insert(std::move(path));
        }
        std::optional<Entrypoint> found;
        walk_wider_search(
            files, app_dir, *budget,
            [&](const std::string& path) { return examined.count(path) > 0 || in_other_application(path); },
            [&](const std::string& path) {
                const auto text = read(path);
                // An unavailable or pending module returns false so the walk goes on and the
                // remaining modules still get requested.
                if (!text || pending) return false;
                found = in_module(path, framework, words);
                // A result found after a request went unanswered is discarded; returning false
                // then keeps the walk requesting.
                if (pending) found.reset();
                return found.has_value();
            });
        if (pending) return std::nullopt;
        return found;
    }

    // FLASK_APP / QUART_APP in .flaskenv or .env: "module", "module:name",
    // "module:factory()" or a file path. The first assignment found decides.
    std::optional<Entrypoint> from_env(std::string_view variable, std::string_view framework) {
        // .flaskenv is tried before .env, and the first matching assignment in either ends the
        // search.
        for (const std::string_view name : {".flaskenv", ".env"}) {
            const std::string path = repo_path::join(app_dir, name);
            if (!files.contains(path)) continue;
            // A .env file holds secrets: an inventory caller is never asked
            // for one, only what it supplied is read.
            const fileset::InventorySource* inventory = files.inventory();
            // With an inventory source, .env is read only when the inventory already supplied its
            // content; without one, it is read directly.
            if (name == ".env" && inventory && inventory->contents.find(path) == inventory->contents.end()) continue;
            const auto text = files.read_text(path);
            if (!text) continue;
            for (std::string_view line : text::split_lines(*text)) {
                line = text::trim_ascii(line);
                // 7 is the length of "export ", so "export FLASK_APP=app" is read like
                // "FLASK_APP=app".
                if (line.starts_with("export ")) line = text::trim_ascii(line.substr(7));
                // The equals sign must follow the variable directly: "FLASK_APP = app" and
                // "FLASK_APPX=app" do not match.
                if (!line.starts_with(variable) || line.substr(variable.size(), 1) != "=") continue;
                std::string_view value = text::trim_ascii(line.substr(variable.size() + 1));
                if (auto unquoted = plain_string(value)) value = *unquoted;
                // "hello:create_app()" gives module "hello", attribute "create_app" and called;
                // "hello" alone gives an empty attribute.
                const std::size_t colon = value.find(':');
                const std::string_view module = value.substr(0, colon);
                std::string_view attribute =
                    colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
                const bool called = attribute.ends_with("()");
                if (called) attribute.remove_suffix(2);
                std::optional<std::string> file;
                // A value ending in ".py" is a file path relative to the application directory;
                // otherwise a dotted module under its roots.
                if (module.ends_with(".py")) {
                    file = repo_path::join(app_dir, module);
                    if (!files.contains(*file)) file.reset();
                } else if (auto found = module_in_app(module)) {
                    file = found->first;
                }
                // An unresolved module ends the search with nothing; neither later lines nor the
                // other file are tried.
                if (!file) return std::nullopt;
                // Without an attribute the usual instance-then-factory choice applies, with no
                // word filter.
                if (attribute.empty()) return in_module(*file, framework, std::span<const std::string_view>());
                const FrameworkApps* found = apps(*file);
                if (!found) return std::nullopt;
                // "name()" skips instances and requires a factory, while a plain name that is a
                // factory still resolves as one.
                if (const FrameworkBinding* b = find_named(found->instances, attribute); b && !called) {
                    return entrypoint(*file, b->name, false, b->constructor->kind);
                }
                if (const FrameworkBinding* b = find_named(found->factories, attribute)) {
                    return entrypoint(*file, b->name, true, b->constructor->kind);
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // DJANGO_SETTINGS_MODULE as manage.py sets it.
    std::optional<std::string> settings_module() {
        // manage.py is read through the cache and counts against the module limit.
        const auto text = read(repo_path::join(app_dir, "manage.py"));
        if (!text) return std::nullopt;
        const std::size_t key = text->find("DJANGO_SETTINGS_MODULE");
        if (key == std::string::npos) return std::nullopt;
        // 22 is the length of "DJANGO_SETTINGS_MODULE"; only its first occurrence is examined.
        std::size_t i = key + 22;
        // Skips the key's closing quote, then blanks, and requires the comma before the value.
        if (i < text->size() && (text->at(i) == '"' || text->at(i) == '\'')) ++i;
        while (i < text->size() && (text->at(i) == ' ' || text->at(i) == '\t')) ++i;
        if (i >= text->size() || text->at(i) != ',') return std::nullopt;
        const std::size_t close = text->find(')', i);
        if (close == std::string::npos) return std::nullopt;
        // setdefault("DJANGO_SETTINGS_MODULE", "proj.settings") takes the text up to the next ')',
        // which plain_string unquotes to proj.settings; a value containing ')' or escapes fails.
        const auto value = plain_string(std::string_view(*text).substr(i + 1, close - i - 1));
        if (!value || value->empty()) return std::nullopt;
        return std::string(*value);
    }

    // Django: the application the settings name (one star-import hop
    // followed), else wsgi.py (or asgi.py) beside the settings.
    std::optional<Entrypoint> django(bool asgi_server) {
        std::optional<std::pair<std::string, std::string>> settings;
        if (const auto module = settings_module()) settings = module_in_app(*module);
        if (pending) return std::nullopt;
        if (settings) {
            std::optional<std::string> wsgi;
            std::optional<std::string> asgi;
            std::string file = settings->first;
            // At most two files: the settings, then the module it star-imports first, and only
            // while neither setting has been found.
            for (int hop = 0; hop < 2 && !wsgi && !asgi; ++hop) {
                const auto text = read(file);
                if (!text) break;
                wsgi = settings_string(*text, "WSGI_APPLICATION");
                asgi = settings_string(*text, "ASGI_APPLICATION");
                const auto next = star_import(*text, file);
                if (!next) break;
                file = *next;
            }
            if (pending) return std::nullopt;
            // ASGI_APPLICATION is used when an ASGI server runs the project or WSGI_APPLICATION is
            // absent; otherwise WSGI_APPLICATION.
            const std::optional<std::string>& chosen = (asgi && (asgi_server || !wsgi)) ? asgi : wsgi;
            if (chosen) {
                const std::size_t dot = chosen->rfind('.');
                // "proj.wsgi.application" gives module "proj.wsgi" and attribute "application"; a
                // value without a module part is ignored.
                if (dot != std::string::npos && dot > 0) {
                    if (const auto target = module_in_app(std::string_view(*chosen).substr(0, dot))) {
                        return django_entrypoint(target->first, target->second, chosen->substr(dot + 1),
                                                 &chosen == &asgi ? "asgi" : "wsgi");
                    }
                }
            }
            // Fallback: wsgi.py or asgi.py in the settings file's directory, then one level up,
            // stopping at the application or repository root.
            std::string dir(repo_path::parent(settings->first));
            for (int up = 0; up < 2; ++up) {
                if (auto e = beside(dir, asgi_server)) return e;
                if (dir.empty() || dir == app_dir) break;
                dir = std::string(repo_path::parent(dir));
            }
            return std::nullopt;
        }
        // No settings module named: a package holding settings.py and wsgi.py.
        const std::vector<std::string> settings_dirs = files.dirs_containing("settings.py");
        for (const std::string& root : {app_dir, repo_path::join(app_dir, "src")}) {
            for (const std::string& settings_dir : settings_dirs) {
                // A settings.py at the repository root itself has no package and is skipped.
                if (settings_dir.empty() || repo_path::parent(settings_dir) != root) continue;
                if (auto e = beside(settings_dir, asgi_server)) return e;
            }
        }
        return std::nullopt;
    }

    std::optional<Entrypoint> beside(const std::string& dir, bool asgi_server) {
        // Preference follows the server kind; the first existing file decides.
        const std::span<const std::string_view> names = asgi_server ? kAsgiFirst : kWsgiFirst;
        for (const std::string_view name : names) {
            const std::string path = repo_path::join(dir, name);
            // Only the listing is checked; the file is not read, and "application" is assumed
            // without checking its contents.
            if (!files.contains(path)) continue;
            for (const std::string& root : {app_dir, repo_path::join(app_dir, "src")}) {
                // The file must lie under one of the roots so that it has a module name there.
                if (module_name_under(path, root)) {
                    return django_entrypoint(path, root, "application", name == "asgi.py" ? "asgi" : "wsgi");
                }
            }
        }
        return std::nullopt;
    }

    Entrypoint django_entrypoint(const std::string& path, const std::string& root, std::string attribute,
                                 std::string_view kind) const {
        Entrypoint e;
        e.kind = std::string(kind);
        e.module = module_name_under(path, root).value_or(std::string());
        e.attribute = std::move(attribute);
        // The repository root is given as "." for the import root, as elsewhere in entrypoints.
        e.import_root = root.empty() ? "." : root;
        e.source = "inferred";
        e.as_string = e.module + ":" + e.attribute;
        return e;
    }

    // The module a settings module star-imports first ("from .base import *").
    std::optional<std::string> star_import(std::string_view source, const std::string& path) const {
        // The first top-level "from X import *" at level 0 or 1 with a module name decides; "from
        // . import *" has no name and is passed over.
        const pyparse::ParseResult parsed = pyparse::parse_module(source);
        for (const NodeId id : parsed.tree.list(parsed.tree.module_body)) {
            const Node& s = parsed.tree.node(id);
            if (s.kind != NodeKind::ImportFrom || s.name.empty() || s.level > 1) continue;
            const auto aliases = parsed.tree.aliases(s.aliases);
            if (aliases.size() != 1 || aliases[0].name != "*") continue;
            // A level-1 star import resolves beside the settings file, and its result is returned
            // even when no file is found.
            if (s.level == 1) return module_file(files, repo_path::parent(path), s.name);
            if (const auto found = module_in_app(s.name)) return found->first;
        }
        return std::nullopt;
    }
};

// The names of a framework's constructors (the last part of each qualified
// name): a module building its app object holds one of them.
std::vector<std::string_view> constructor_names(std::string_view framework) {
    // Last segments, deduplicated in table order: falcon gives {"App", "API"}, litestar gives
    // {"Litestar"}.
    std::vector<std::string_view> names;
    for (const AppConstructor& c : kConstructors) {
        if (c.framework != framework) continue;
        const std::string_view name = c.qualified.substr(c.qualified.rfind('.') + 1);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Only frameworks in kWiderSearchFrameworks get a wider search after the conventional modules.
bool searched_widely(std::string_view framework) {
    return std::find(std::begin(kWiderSearchFrameworks), std::end(kWiderSearchFrameworks), framework) !=
           std::end(kWiderSearchFrameworks);
}

}  // namespace

// Exposes the constructor table in its catalogue order.
std::span<const AppConstructor> app_constructors() { return kConstructors; }

// Only the parse tree is used; syntax errors are not reported here, and whatever tree parse_module
// produced is scanned.
FrameworkApps scan_framework_apps(std::string_view source) {
    FrameworkApps out;
    const pyparse::ParseResult parsed = pyparse::parse_module(source);
    Scanner scanner{parsed.tree, {}, {}, out};
    scanner.import_pass();
    scanner.binding_pass();
    return out;
}

// Only lines starting at column zero with the name count; "==" comparisons and trailing "#"
// comments are dropped. When several lines match, the last plain string value wins.
std::optional<std::string> settings_string(std::string_view source, std::string_view name) {
    std::optional<std::string> found;
    for (const std::string_view line : text::split_lines(source)) {
        if (!line.starts_with(name)) continue;
        std::string_view rest = text::trim_ascii(line.substr(name.size()));
        // A longer name such as "WSGI_APPLICATION_X" leaves "_X" here and is skipped.
        if (!rest.starts_with('=') || rest.starts_with("==")) continue;
        rest = rest.substr(1);
        const std::size_t comment = rest.find('#');
        if (comment != std::string_view::npos) rest = rest.substr(0, comment);
        if (const auto value = plain_string(rest)) found = std::string(*value);
    }
    return found;
}

FrameworkTargetOutcome find_framework_target(const fileset::FileSet& files, std::string_view app_dir,
                                             std::span<const std::string> frameworks,
                                             std::span<const commands::StartTarget> start_targets,
                                             std::span<const std::string> nested_application_dirs) {
    // The application directory is normalised once, so every path the search builds uses the same
    // form.
    Search search{files, std::string(repo_path::internal(app_dir)), nested_application_dirs};
    FrameworkTargetOutcome out;
    bool asgi_server = false;
    // Every start target is checked so that each one's ZR113 is collected; the first that resolves
    // is kept.
    for (const commands::StartTarget& t : start_targets) {
        // An ASGI server other than fastapi makes Django prefer asgi.py and ASGI_APPLICATION.
        if (t.interface == commands::ServerInterface::Asgi && t.server != "fastapi") asgi_server = true;
        auto found = search.start_target(t, out.diagnostics);
        if (found && !out.entrypoint) out.entrypoint = std::move(found);
    }
    // A pending read discards everything, including diagnostics, so the caller tries again with
    // the requested files.
    if (search.pending) return {};
    if (out.entrypoint) return out;
    std::vector<std::string_view> order;
    // Frameworks are tried in table order: django, flask, litestar, starlette, quart, sanic,
    // falcon.
    for (const AppConstructor& c : kConstructors) {
        if (std::find(order.begin(), order.end(), c.framework) == order.end()) order.push_back(c.framework);
    }
    for (const std::string_view framework : order) {
        // Only frameworks the caller lists are searched, whatever their place in the table.
        if (std::find(frameworks.begin(), frameworks.end(), framework) == frameworks.end()) continue;
        std::optional<Entrypoint> found;
        if (framework == "django") {
            found = search.django(asgi_server);
        } else {
            if (framework == "flask") found = search.from_env("FLASK_APP", framework);
            if (framework == "quart") found = search.from_env("QUART_APP", framework);
            const std::vector<std::string_view> words = constructor_names(framework);
            // The constructor names serve as the cheap test for every module tried after the env
            // files.
            if (!found && !search.pending) found = search.conventional(framework, words);
            if (!found && !search.pending && searched_widely(framework)) found = search.wider(framework, words);
        }
        if (search.pending) return {};
        // The first framework that yields an entrypoint ends the search.
        if (found) {
            out.entrypoint = std::move(found);
            return out;
        }
    }
    return out;
}

std::optional<Entrypoint> framework_hint(const fileset::FileSet& files, std::string_view app_dir,
                                         std::string_view configured) {
    // Splits at the first colon; a string without one is not "module:attribute".
    const std::size_t colon = configured.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view module = configured.substr(0, colon);
    const std::string_view attribute = configured.substr(colon + 1);
    if (!pyparse::is_dotted_identifier(module) || !pyparse::is_identifier(attribute)) return std::nullopt;
    // A fresh search with no nested applications, used only for this module's lookup.
    Search search{files, std::string(repo_path::internal(app_dir))};
    const auto found = search.module_in_app(module);
    if (!found) return std::nullopt;
    // No word filter, so the named module is always parsed.
    const FrameworkApps* apps = search.apps(found->first);
    if (!apps) return std::nullopt;
    const FrameworkBinding* b = find_named(apps->instances, attribute);
    // An instance of the name is preferred; only when none exists is a factory of that name used.
    const bool factory = b == nullptr;
    if (factory) b = find_named(apps->factories, attribute);
    if (b == nullptr) return std::nullopt;
    Entrypoint e;
    e.kind = std::string(b->constructor->kind);
    e.module = std::string(module);
    e.attribute = std::string(attribute);
    e.is_factory = factory;
    // The root the module was found under becomes the import root, with "." for the repository
    // root.
    e.import_root = found->second.empty() ? "." : found->second;
    e.source = "hint";
    e.as_string = e.module + ":" + e.attribute;
    return e;
}

}  // namespace zorvan::python
