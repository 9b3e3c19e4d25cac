/*
 * Finds the FastAPI application object that a Python application serves, either from a configured
 * "module:attribute" (resolve_configured_entrypoint) or by discovery (discover_entrypoint).
 * Discovery runs in phases: start-command and uvicorn.run targets, then the first readable
 * conventional file, then a queue of src modules, package files and script candidates, then an
 * optional budgeted wider search. Each candidate is scanned with scan_module and turned into a
 * resolution by resolve_app_in_module, which picks the attribute and derives the dotted module
 * name and import root from __init__.py files. DiscoveryRun caches module texts and tracks a
 * requested module that has not arrived yet. While that module is pending, no resolution is
 * accepted and discovery only records further requests.
 */
#include "ecosystems/python/entrypoint/entrypoint.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "fileset/test_data.hpp"
#include "platform/pyparse/unicode.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan::python {
namespace {

// Phase 1 tries these in this order, and the first one that is present and readable decides, so
// reordering changes which app wins.
constexpr std::string_view kConventionalNames[] = {"main.py",     "app.py",     "api.py",
                                                   "app/main.py", "app/app.py", "app/api.py"};
// Modules directly in src tried after the root's conventional files.
constexpr std::string_view kSrcModules[] = {"src/main.py", "src/app.py", "src/api.py"};
// Modules that may start a server themselves with uvicorn.run("pkg.main:app").
constexpr std::string_view kRunnerModules[] = {"main.py",     "app.py",      "api.py",     "run.py",
                                               "server.py",   "serve.py",    "start.py",   "asgi.py",
                                               "__main__.py", "app/main.py", "src/main.py"};
// A module of the wider search is parsed only when its text names FastAPI
// or a common factory.
constexpr std::string_view kWiderSearchWords[] = {"FastAPI",   "create_app",         "get_app",         "make_app",
                                                  "build_app", "create_application", "get_application", "app_factory"};

// How many requests discovery records ahead once a module it needs is still
// to come (inventory mode): one source batch.
constexpr std::size_t kLookahead = 16;
// From-imports followed per module.
constexpr std::size_t kMaxFollowedImports = 32;

// Turns a dotted module into a path stem: "pkg.main" becomes "pkg/main".
std::string dots_to_slashes(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '.', '/');
    return out;
}

// Parent directory, or "" for a top-level path: "a/b.py" gives "a", and "b.py" gives "".
std::string dir_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Keeps empty parts: "a//b" gives {"a", "", "b"}, and "" gives {""}.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Evidence with no span attached.
Evidence evidence(std::string kind, std::string path, std::string detail) {
    return Evidence{std::move(kind), std::move(path), std::nullopt, std::move(detail)};
}

// One ZR200 per syntax error the scan found.
void add_syntax_diagnostics(const ModuleSummary& summary, std::string_view module_path, std::vector<Diagnostic>& out) {
    for (const auto& e : summary.syntax_errors) out.push_back(diagnostics::zr200(e.message, module_path, e.span));
}

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Directories directly under dir that directly hold an "__init__.py" and
// are named as an import names a package (so not ".hidden" nor "my-pkg"), in
// byte order. Walks one key per child directory of dir, skipping subtrees.
std::set<std::string, std::less<>> packages_under(const fileset::FileSet& files, std::string_view dir) {
    // Relies on entries being ordered by key, so every path under prefix is contiguous from
    // lower_bound.
    std::set<std::string, std::less<>> out;
    const std::string prefix = dir.empty() ? std::string() : std::string(dir) + "/";
    auto it = files.entries.lower_bound(prefix);
    while (it != files.entries.end() && it->first.starts_with(prefix)) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        const std::size_t slash = rest.find('/');
        // Files directly in dir have no further slash, so they are stepped over one at a time.
        if (slash == std::string_view::npos) {
            ++it;
            continue;
        }
        const std::string name(rest.substr(0, slash));
        if (pyparse::is_identifier(name) && files.contains(prefix + name + "/__init__.py")) out.insert(name);
        // Example: after "src/pkg/__init__.py", the search jumps to "src/pkg0", which skips every
        // "src/pkg/..." key in one step.
        it = files.entries.lower_bound(prefix + name + "0");  // '0' follows '/': past the subtree
    }
    return out;
}

// The file a configured-style "module" names under one root: module.py,
// then module/__init__.py.
std::optional<std::string> module_file_under(const fileset::FileSet& files, std::string_view root,
                                             std::string_view module) {
    // Module "pkg.main" under root "svc" tries "svc/pkg/main.py", then "svc/pkg/main/__init__.py".
    const std::string module_path = dots_to_slashes(module);
    for (const std::string& candidate : {module_path + ".py", module_path + "/__init__.py"}) {
        std::string path = repo_path::join(root, candidate);
        if (files.contains(path)) return path;
    }
    return std::nullopt;
}

// The file the configured-entrypoint lookup picks for module, or nothing.
std::optional<std::string> configured_lookup(const fileset::FileSet& files, std::string_view app_dir,
                                             std::string_view module) {
    // The application directory comes before its src, so "svc/x.py" shadows "svc/src/x.py".
    for (const std::string& base : {std::string(app_dir), repo_path::join(app_dir, "src")}) {
        if (auto file = module_file_under(files, base, module)) return file;
    }
    return std::nullopt;
}

// A "module:attribute" that [tool.fastapi] entrypoint may hold for the
// module file: the path relative to the application directory (or to its
// src) as a dotted name, when the configured lookup finds that very file.
std::string suggestion_for(const fileset::FileSet& files, std::string_view app_dir, std::string_view module_path,
                           const std::string& module, const std::string& attribute) {
    // Keeps the derived module name when the configured lookup already reaches this file.
    // Otherwise it rewrites the path relative to the app directory, then relative to src. Example:
    // "svc/pkg/main.py", whose pkg has no __init__.py, gets module "main", which does not find the
    // file; rel "pkg.main" does, so the suggestion is "pkg.main:app".
    if (configured_lookup(files, app_dir, module) == std::string(module_path)) return module + ":" + attribute;
    for (const std::string& base : {std::string(app_dir), repo_path::join(app_dir, "src")}) {
        if (!base.empty() && !repo_path::is_within(module_path, base)) continue;
        // Strips the base and its slash; with an empty base, the whole path is kept.
        std::string rel(base.empty() ? module_path : module_path.substr(base.size() + 1));
        if (rel.ends_with("/__init__.py")) {
            // 12 is the length of "/__init__.py", so "pkg/__init__.py" becomes "pkg".
            rel.resize(rel.size() - 12);
        } else if (rel.ends_with(".py")) {
            rel.resize(rel.size() - 3);
        } else {
            continue;
        }
        std::replace(rel.begin(), rel.end(), '/', '.');
        // A path with a part like "my-pkg" or ".hidden" cannot be written as an import, so this
        // base is skipped.
        if (!pyparse::is_dotted_identifier(rel)) continue;
        if (configured_lookup(files, app_dir, rel) == std::string(module_path)) {
            rel.append(":").append(attribute);
            return rel;
        }
    }
    // Fallback when no rewrite leads back to this file.
    return module + ":" + attribute;
}

// An app object named by an imported module: found through "from X import
// name" where X binds name to an instance, or "app = factory(...)" where the
// factory is imported.
struct ImportedApp {
    std::string name;    // the name bound in the importing module
    std::string detail;  // evidence text
};

// The state of one discovery: the modules read so far, what they said, and
// whether some module it needed is still to come from the caller.
struct DiscoveryRun {
    const fileset::FileSet& files;
    std::string app_dir;
    const DiscoveryInputs& inputs;
    DiscoveryOutcome out;
    // Set when any examined module uses a router; finish clears it, because the flag is only
    // reported when no app is found.
    bool router = false;
    // A module the search needed was requested and has not come yet: no
    // resolution can be trusted before it does; the search only goes on
    // recording requests, up to kLookahead of them.
    bool blocked = false;
    // Counts reads that found their module requested but not yet supplied.
    std::size_t pending = 0;
    // Raised to kWiderSearchModules before the wider search, so that phase can request a whole
    // batch.
    std::size_t lookahead = kLookahead;
    // Caches each read result, including nothing, so a module is requested and scanned from one
    // text only, and a pending one reads as nothing on later lookups.
    std::map<std::string, std::optional<std::string>, std::less<>> texts;

    // A path inside any nested application's directory belongs to that application, not to this
    // one.
    bool in_other_application(std::string_view path) const {
        for (const std::string& d : inputs.nested_application_dirs) {
            if (repo_path::is_within(path, d)) return true;
        }
        return false;
    }

    // Reads a module discovery needs (wanted first, so an inventory caller is
    // asked for it). Nothing when unavailable; a pending one blocks.
    std::optional<std::string> read(const std::string& path) {
        // Cache hits are served even while blocked and past the lookahead.
        const auto cached = texts.find(path);
        if (cached != texts.end()) return cached->second;
        // Past the lookahead, uncached reads neither request nor cache anything.
        if (blocked && pending >= lookahead) return std::nullopt;
        // Calls want before read_text, so an inventory caller learns the module is needed even
        // though its text is absent now.
        files.want(path);
        std::optional<std::string> text = files.read_text(path);
        // A missing text that the file set reports as requested is still to come, so the run
        // blocks; an unrequested one just reads as unavailable.
        if (!text && files.is_requested(path)) {
            blocked = true;
            ++pending;
        }
        texts.emplace(path, text);
        return text;
    }

    // Reads and scans a module examined by discovery (its syntax errors and
    // router use count). Nothing while blocked.
    std::optional<ModuleSummary> examine(const std::string& path) {
        // A path the file set does not hold is skipped without being requested.
        if (!files.contains(path)) return std::nullopt;
        const auto text = read(path);
        // While blocked, nothing is scanned, so no diagnostics or router flag come from this
        // module yet.
        if (!text || blocked) return std::nullopt;
        ModuleSummary summary = scan_module(*text);
        add_syntax_diagnostics(summary, path, out.diagnostics);
        if (summary.router_used) router = true;
        return summary;
    }

    // The file a from-import names, inside the application and outside any
    // application nested in it.
    std::optional<std::string> imported_file(std::string_view module_path, const FromImportRecord& record) {
        // A bare relative import such as "from . import x" names no module file to follow.
        if (record.module.empty()) return std::nullopt;
        std::vector<std::string> roots;
        // Level 1 imports resolve from the importing module's directory; every other level
        // searches the application directory, then its src.
        if (record.level == 1) {
            roots.push_back(dir_of(module_path));
        } else {
            roots = {app_dir, repo_path::join(app_dir, "src")};
        }
        for (const std::string& root : roots) {
            auto file = module_file_under(files, root, record.module);
            // Only files inside the application directory are followed.
            if (file && repo_path::is_within(*file, app_dir)) return file;
        }
        return std::nullopt;
    }

    // App objects the module binds through one import hop.
    std::vector<ImportedApp> imported_apps(std::string_view module_path, const ModuleSummary& summary) {
        std::vector<ImportedApp> found;
        std::size_t followed = 0;
        for (const FromImportRecord& record : summary.from_imports) {
            // Only imports that resolve to a file count toward kMaxFollowedImports.
            if (followed == kMaxFollowedImports) break;
            // Whether the importing module assigns a call of this name, as in "app = create_app()"
            // after "from .factory import create_app".
            const bool called = std::any_of(summary.assigned_calls.begin(), summary.assigned_calls.end(),
                                            [&](const AssignedCall& c) { return c.callee == record.bound_name; });
            const auto file = imported_file(module_path, record);
            if (!file) continue;
            ++followed;
            const auto text = read(*file);
            // A text check for "FastAPI" avoids scanning imported modules that cannot build an
            // app.
            if (!text || text->find("FastAPI") == std::string::npos) continue;
            const ModuleSummary sub = scan_module(*text);
            // Example: "from .core import app as api", where core binds app to an instance, yields
            // the candidate "api".
            if (contains_name(sub.instance_bindings, record.imported_name)) {
                found.push_back(ImportedApp{record.bound_name, "re-exported from " + *file});
            }
            if (called && contains_name(sub.factory_functions, record.imported_name)) {
                // Every assignment that calls the imported factory becomes a candidate, named by
                // its target.
                for (const AssignedCall& c : summary.assigned_calls) {
                    if (c.callee == record.bound_name) {
                        found.push_back(ImportedApp{
                            c.target, "`" + c.target + "` built by `" + record.imported_name + "` of " + *file});
                    }
                }
            }
        }
        return found;
    }

    std::optional<EntrypointResolution> resolve(const std::string& path, std::string_view relative,
                                                const ModuleSummary& summary, EntrypointOrigin origin) {
        auto r = resolve_app_in_module(files, app_dir, path, relative, summary, origin);
        // evidence[0] has kind "factory-function" only when the module's own factory was picked.
        if (r && !r->evidence.empty() && r->evidence[0].kind == "factory-function") {
            // An app built by an imported factory is an instance, and wins
            // over a factory of the module itself.
            if (auto imported = resolve_imported(path, relative, summary, origin)) return imported;
        }
        // When blocked, a missing resolution is not completed through imports, because the
        // imported modules may be the pending ones.
        if (r || blocked) return r;
        return resolve_imported(path, relative, summary, origin);
    }

    std::optional<EntrypointResolution> resolve_imported(const std::string& path, std::string_view relative,
                                                         const ModuleSummary& summary, EntrypointOrigin origin) {
        const std::vector<ImportedApp> apps = imported_apps(path, summary);
        // A block raised while following the imports means no candidate can be trusted yet.
        if (apps.empty() || blocked) return std::nullopt;
        const ImportedApp* chosen = nullptr;
        // Prefers "app", then "api", then the smallest name: {"web", "main"} picks "main". With
        // equal names, the first found wins.
        for (const char* preferred : {"app", "api"}) {
            for (const ImportedApp& a : apps) {
                if (!chosen && a.name == preferred) chosen = &a;
            }
        }
        for (const ImportedApp& a : apps) {
            if (!chosen || (chosen->name != "app" && chosen->name != "api" && a.name < chosen->name)) chosen = &a;
        }
        // Narrowing the instance list to the chosen name makes resolve_app_in_module take it as
        // the attribute. The import detail then replaces the default evidence text.
        ModuleSummary forced = summary;
        forced.instance_bindings = {chosen->name};
        auto r = resolve_app_in_module(files, app_dir, path, relative, forced, origin);
        if (r && !r->evidence.empty()) r->evidence[0].detail = chosen->detail;
        return r;
    }
};

}  // namespace

std::optional<std::string> module_file(const fileset::FileSet& files, std::string_view root, std::string_view module) {
    return module_file_under(files, root, module);
}

// Requests both possible files under the application directory and under its src before reading.
// Example: "pkg.main:app" in "svc" asks for svc/pkg/main.py, svc/pkg/main/__init__.py,
// svc/src/pkg/main.py and svc/src/pkg/main/__init__.py.
void request_configured_entrypoint_files(const fileset::FileSet& files, std::string_view app_dir,
                                         std::string_view configured) {
    const std::size_t colon = configured.find(':');
    if (colon == std::string_view::npos) return;
    const std::string module_path = dots_to_slashes(configured.substr(0, colon));
    const std::string_view dir0 = repo_path::internal(app_dir);
    for (const std::string& dir : {std::string(dir0), repo_path::join(dir0, "src")}) {
        // For an empty or "." application directory, no prefix is added, so the paths stay
        // repository-relative.
        const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + "/";
        files.want(prefix + module_path + ".py");
        files.want(prefix + module_path + "/__init__.py");
    }
}

ConfiguredEntrypoint resolve_configured_entrypoint(const fileset::FileSet& files, std::string_view app_dir,
                                                   std::string_view configured, std::string_view label) {
    ConfiguredEntrypoint out;
    app_dir = repo_path::internal(app_dir);
    const std::size_t colon = configured.find(':');
    // Splits at the first colon, so "a:b:c" gives the attribute "b:c", which fails the identifier
    // check and is reported as ZR503.
    bool valid = colon != std::string_view::npos;
    std::string_view module;
    std::string_view attribute;
    if (valid) {
        module = configured.substr(0, colon);
        attribute = configured.substr(colon + 1);
        valid = pyparse::is_identifier(attribute) && pyparse::is_dotted_identifier(module);
    }
    // ZR503 covers a malformed value here, and also a module that is not found or cannot be read
    // below.
    if (!valid) {
        out.diagnostics.push_back(diagnostics::zr503(configured));
        return out;
    }
    std::string file;
    std::string import_root;
    for (const std::string& base : {std::string(app_dir), repo_path::join(app_dir, "src")}) {
        if (auto found = module_file_under(files, base, module)) {
            file = *found;
            // Records the import root as "." when the module was found under an empty application
            // directory.
            import_root = base.empty() ? "." : base;
            break;
        }
    }
    const std::optional<std::string> text = file.empty() ? std::nullopt : files.read_text(file);
    if (!text) {
        out.diagnostics.push_back(diagnostics::zr503(configured));
        return out;
    }
    const ModuleSummary summary = scan_module(*text);
    std::vector<Diagnostic> diagnostics;
    add_syntax_diagnostics(summary, file, diagnostics);
    // An attribute that is not a module-level name gives ZR504 and no resolution, and the syntax
    // diagnostics are kept with it.
    if (summary.module_names.find(attribute) == summary.module_names.end()) {
        diagnostics.push_back(diagnostics::zr504(configured));
        out.diagnostics = std::move(diagnostics);
        return out;
    }
    const bool instance = contains_name(summary.instance_bindings, attribute);
    const bool factory = contains_name(summary.factory_functions, attribute);
    // A bound name that is neither instance nor factory is still resolved, with a ZR505 warning
    // and is_factory false.
    if (!instance && !factory) diagnostics.push_back(diagnostics::zr505(attribute, file));
    EntrypointResolution r;
    r.module_path = file;
    r.module = std::string(module);
    r.attribute = std::string(attribute);
    r.import_root = import_root;
    // A name that is both an instance and a factory counts as an instance.
    r.is_factory = !instance && factory;
    // Any label other than "hint" is taken as the [tool.fastapi] origin.
    r.origin = label == "hint" ? EntrypointOrigin::Hint : EntrypointOrigin::ToolFastapi;
    r.evidence.push_back(evidence("config-entrypoint", file,
                                  "validated " + std::string(label) + " entrypoint `" + std::string(configured) + "`"));
    r.diagnostics = std::move(diagnostics);
    out.resolution = std::move(r);
    return out;
}

// router_used is only ever set to true, so across calls it stays true once any scanned module uses
// a router.
std::optional<ModuleSummary> load_and_scan_module(const fileset::FileSet& files, std::string_view module_path,
                                                  std::vector<Diagnostic>& diagnostics, bool& router_used) {
    const std::optional<std::string> text = files.read_text(module_path);
    if (!text) {
        // A module the search looked at whose content was neither supplied
        // nor asked for stayed unseen, so the result cannot claim to be
        // complete (an app object may live there).
        if (files.is_unsupplied(module_path)) files.incomplete = true;
        return std::nullopt;
    }
    ModuleSummary summary = scan_module(*text);
    add_syntax_diagnostics(summary, module_path, diagnostics);
    if (summary.router_used) router_used = true;
    return summary;
}

// Picks the attribute in this order: instance "app", instance "api", the smallest instance name, a
// re-exported instance of an __init__.py, then the module's first factory. It then builds the
// dotted module name and import root from the enclosing package directories.
std::optional<EntrypointResolution> resolve_app_in_module(const fileset::FileSet& files, std::string_view app_dir,
                                                          std::string_view module_path, std::string_view relative_path,
                                                          const ModuleSummary& summary, EntrypointOrigin origin) {
    app_dir = repo_path::internal(app_dir);
    std::string attribute;
    bool is_factory = false;
    std::string detail;
    const auto& instances = summary.instance_bindings;
    if (contains_name(instances, "app")) {
        attribute = "app";
    } else if (contains_name(instances, "api")) {
        attribute = "api";
    } else if (!instances.empty()) {
        attribute = *std::min_element(instances.begin(), instances.end());
    }
    // A package's own module only: a script named like "tool__init__.py" has
    // no package directory to re-export from.
    if (attribute.empty() && repo_path::file_name(module_path) == "__init__.py") {
        // Re-exports: "from .main import app" in a package's __init__.py.
        const std::string_view package_dir =
            relative_path == "__init__.py"
                ? std::string_view()
                : relative_path.substr(0, relative_path.size() - std::string_view("/__init__.py").size());
        // relative_path "pkg/__init__.py" gives package_dir "pkg", and a top-level "__init__.py"
        // gives "".
        for (const auto& record : summary.from_imports) {
            // Only module files are tried, not subpackages: ".main" becomes "main.py".
            const std::string x = dots_to_slashes(record.module) + ".py";
            std::string file;
            if (record.level == 1) {
                file = repo_path::join(repo_path::join(app_dir, package_dir), x);
            } else {
                std::string base(app_dir);
                std::string_view inner = package_dir;
                // A package under src is imported from src, so the base moves there and "src/"
                // leaves the package path.
                if (package_dir.starts_with("src/")) {
                    base = repo_path::join(app_dir, "src");
                    inner = package_dir.substr(4);
                }
                const std::string_view top = inner.substr(0, inner.find('/'));
                // Only absolute imports of this package or its submodules are followed: for
                // "pkg/sub", "pkg.main" passes and "other.x" is skipped; for a top-level
                // package_dir "", none pass.
                if (record.module != top && !record.module.starts_with(std::string(top) + ".")) continue;
                file = repo_path::join(base, x);
            }
            // A text that cannot be read only skips this import; unlike DiscoveryRun::read, this
            // never blocks.
            files.want(file);
            const std::optional<std::string> text = files.read_text(file);
            if (!text) continue;
            const ModuleSummary sub = scan_module(*text);
            if (contains_name(sub.instance_bindings, record.imported_name)) {
                attribute = record.bound_name;
                detail = "re-exported from " + file;
                break;
            }
        }
    }
    // Falls back to the first factory in scan order when no instance is found.
    if (attribute.empty() && !summary.factory_functions.empty()) {
        attribute = summary.factory_functions.front();
        is_factory = true;
    }
    if (attribute.empty()) return std::nullopt;

    // Module name: the file's own name, then every enclosing directory that
    // is a package (holds an __init__.py), innermost first.
    std::string_view rel = relative_path;
    // Example: relative "pkg/sub/main.py" in "svc", where svc/pkg/sub has an __init__.py and
    // svc/pkg does not, gives module "sub.main" and import root "svc/pkg".
    if (rel.ends_with(".py")) rel.remove_suffix(3);
    std::vector<std::string_view> parts = split(rel, '/');
    // A package's __init__.py is named by the package itself: "pkg/__init__" becomes "pkg".
    if (!parts.empty() && parts.back() == "__init__") parts.pop_back();
    if (parts.empty()) return std::nullopt;  // the application directory itself: no importable name
    std::vector<std::string_view> names{parts.back()};
    parts.pop_back();
    while (!parts.empty()) {
        std::string dir;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) dir += '/';
            dir += parts[i];
        }
        // Stops at the first directory without __init__.py; it and everything above it form the
        // import root.
        if (!files.contains(repo_path::join(app_dir, dir) + "/__init__.py")) break;
        names.push_back(parts.back());
        parts.pop_back();
    }
    EntrypointResolution r;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!r.module.empty()) r.module += '.';
        r.module += *it;
    }
    if (!parts.empty()) {
        std::string rest;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) rest += '/';
            rest += parts[i];
        }
        r.import_root = repo_path::join(app_dir, rest);
    } else {
        // Every directory was a package, so imports start at the application directory, written
        // "." at the repository root.
        r.import_root = app_dir.empty() ? "." : std::string(app_dir);
    }
    r.module_path = std::string(module_path);
    r.attribute = attribute;
    r.is_factory = is_factory;
    r.origin = origin;
    r.evidence.push_back(evidence(is_factory ? "factory-function" : "app-instance", r.module_path,
                                  detail.empty() ? "`" + attribute + "` bound at module level" : detail));
    // ZR112 marks that the picked attribute is a factory.
    if (is_factory) r.diagnostics.push_back(diagnostics::zr112(attribute, r.module_path));
    // Only static-search finds get ZR111 with a suggested configured entrypoint; conventional
    // files and configured values do not.
    if (origin == EntrypointOrigin::StaticSearch) {
        r.diagnostics.push_back(
            diagnostics::zr111(suggestion_for(files, app_dir, module_path, r.module, attribute), r.module_path));
    }
    // Runner-ups only appear for instance picks, because the re-export and factory branches run
    // only when no instance is bound.
    for (const auto& name : instances) {
        if (name != attribute) {
            r.evidence.push_back(
                evidence("runner-up-candidate", r.module_path, "`" + name + "` also bound to a FastAPI instance"));
        }
    }
    return r;
}

namespace {

Evidence runner_command_evidence(const commands::StartTarget& t) {
    return evidence("runner-command", t.declaring_file, "`" + t.command + "` in " + t.declaring_file);
}

// Valid resolved; Missing is absent in this application's own command (ZR113 for ASGI); NotApp is
// readable but holds no app; Pending waits on a request; Elsewhere is ignored silently.
enum class TargetCheck { Valid, Missing, NotApp, Pending, Elsewhere };

struct CheckedTarget {
    TargetCheck check = TargetCheck::Elsewhere;
    std::optional<EntrypointResolution> resolution;
    std::string reason;  // for Missing
};

// The modules directly under dir and in its packages and their
// subpackages; directories no import can name (hidden ones, "my-pkg"),
// "migrations", test data and pytest's own modules left out.
void wider_search_modules(const fileset::FileSet& files, std::string_view app_dir, std::string_view dir,
                          std::set<std::pair<std::size_t, std::string>>& out) {
    // The same directory test serves both top-level modules and package modules, with dir itself
    // always counting.
    const std::string prefix = dir.empty() ? std::string() : std::string(dir) + "/";
    // Whether a directory's modules count: dir itself, and packages reached
    // from it through directories that all hold an __init__.py.
    std::map<std::string, bool, std::less<>> counts{{std::string(dir), true}};
    // A memoised recursion: a directory counts only if each directory from it up to dir counts,
    // and paths no longer than dir never count.
    std::function<bool(const std::string&)> searched = [&](const std::string& d) -> bool {
        const auto known = counts.find(d);
        if (known != counts.end()) return known->second;
        bool ok = d.size() > dir.size();
        if (ok) {
            const std::string_view name = repo_path::file_name(d);
            const std::string_view rel =
                app_dir.empty() ? std::string_view(d) : std::string_view(d).substr(app_dir.size() + 1);
            // The conventional "app" directory counts as a package even
            // without an __init__.py, as it does for the runners.
            const bool package = files.contains(d + "/__init__.py") || (d == repo_path::join(dir, "app"));
            // Each directory on the way must be an identifier, not "migrations", a package (or the
            // "app" exception), not test data, and must have a counting parent.
            ok = pyparse::is_identifier(name) && name != "migrations" && package && !fileset::is_test_data_dir(rel) &&
                 searched(dir_of(d));
        }
        counts.emplace(d, ok);
        return ok;
    };
    for (auto it = files.entries.lower_bound(prefix); it != files.entries.end() && it->first.starts_with(prefix);
         ++it) {
        const std::string_view path = it->first;
        // Test modules are dropped by file name even inside a counting package.
        if (!path.ends_with(".py") || fileset::is_test_module(repo_path::file_name(path)) || !searched(dir_of(path)))
            continue;
        // The set orders by repo_path::depth, then by path, which gives the nearest-first walk and
        // merges modules seen from both roots.
        out.emplace(repo_path::depth(path), std::string(path));
    }
}

}  // namespace

void walk_wider_search(const fileset::FileSet& files, std::string_view app_dir_in, WiderSearchBudget& budget,
                       const std::function<bool(const std::string&)>& skip,
                       const std::function<bool(const std::string&)>& visit) {
    // The top-level scan already includes src modules when src holds an __init__.py; the set keeps
    // each module once.
    const std::string app_dir(repo_path::internal(app_dir_in));
    std::set<std::pair<std::size_t, std::string>> modules;  // nearest first, then by path
    wider_search_modules(files, app_dir, app_dir, modules);
    wider_search_modules(files, app_dir, repo_path::join(app_dir, "src"), modules);
    for (const auto& [depth, path] : modules) {
        // Skipped modules are not charged to the budget.
        if (skip(path)) continue;
        // A module charged earlier is not charged again, so a repeated walk can revisit it for
        // free.
        if (budget.charged.count(path) == 0) {
            // The limits are checked before charging, so the bytes total can pass
            // kWiderSearchBytes by one module's size. Reaching a limit marks the file set
            // incomplete and ends the walk.
            if (budget.modules >= kWiderSearchModules || budget.bytes >= kWiderSearchBytes) {
                files.incomplete = true;
                return;
            }
            ++budget.modules;
            // A module of unknown size adds no bytes, although it still counts as one module.
            budget.bytes += files.size_of(path).value_or(0);
            budget.charged.insert(path);
        }
        // A visit returning true ends the walk with no further charges.
        if (visit(path)) return;
    }
}

// A plain substring test, so a word that appears in a comment or inside a longer name also counts.
bool names_any(std::string_view text, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

DiscoveryOutcome discover_entrypoint(const fileset::FileSet& files, std::string_view app_dir_in,
                                     const DiscoveryInputs& inputs) {
    const std::string app_dir(repo_path::internal(app_dir_in));
    DiscoveryRun run{files, app_dir, inputs};
    DiscoveryOutcome& out = run.out;
    // Merges the resolution's diagnostics into the outcome and clears router_seen, since an app
    // was found; out lives in run, so it is moved out.
    auto finish = [&](EntrypointResolution r) {
        out.diagnostics.insert(out.diagnostics.end(), r.diagnostics.begin(), r.diagnostics.end());
        out.resolution = std::move(r);
        out.router_seen = false;
        return std::move(out);
    };
    auto relative_to_app = [&](const std::string& path) {
        // Assumes path is inside app_dir and strips "app_dir/".
        return app_dir.empty() ? path : path.substr(app_dir.size() + 1);
    };

    // Phase 0: what the project's start commands serve.
    std::vector<commands::StartTarget> targets = inputs.start_targets;
    // Runner modules add targets only when their text contains "uvicorn.run(", and these come
    // after the caller's start targets, which therefore win ties.
    for (const std::string_view name : kRunnerModules) {
        const std::string path = repo_path::join(app_dir, name);
        if (!files.contains(path)) continue;
        const auto text = run.read(path);
        if (!text || text->find("uvicorn.run(") == std::string::npos) continue;
        for (auto& t : commands::uvicorn_run_targets(*text, path, app_dir)) targets.push_back(std::move(t));
    }
    auto check_target = [&](const commands::StartTarget& t) {
        CheckedTarget c;
        std::string file;
        std::string import_root;
        if (!t.file.empty()) {
            // A missing file is Missing only for this application's own command pointing inside
            // it; any other command is Elsewhere.
            if (!files.contains(t.file)) {
                c.check = t.in_application_dir && repo_path::is_within(t.file, app_dir) ? TargetCheck::Missing
                                                                                        : TargetCheck::Elsewhere;
                c.reason = "module file " + t.file + " not found";
                return c;
            }
            file = t.file;
        } else {
            // Names that are not valid Python identifiers leave the default Elsewhere, so they are
            // ignored without a diagnostic.
            if (!pyparse::is_dotted_identifier(t.module) || !pyparse::is_identifier(t.attribute)) return c;
            for (const std::string& root : t.import_roots) {
                if (auto found = module_file_under(files, root, t.module)) {
                    file = *found;
                    import_root = root.empty() ? "." : root;
                    break;
                }
            }
            if (file.empty()) {
                c.check = t.in_application_dir ? TargetCheck::Missing : TargetCheck::Elsewhere;
                c.reason = "module `" + t.module + "` not found";
                return c;
            }
        }
        // A command of an ancestor directory serves the application in
        // whose directory its target lies.
        if (!repo_path::is_within(file, app_dir) || (!t.in_application_dir && run.in_other_application(file))) return c;
        const auto text = run.read(file);
        if (!text) {
            // An unreadable target is Pending if any read has blocked the run so far, and NotApp
            // otherwise.
            c.check = run.blocked ? TargetCheck::Pending : TargetCheck::NotApp;
            return c;
        }
        ModuleSummary summary = scan_module(*text);
        const std::string relative = relative_to_app(file);
        // A file target without an attribute is resolved like a conventional file, so the module's
        // own choice decides.
        if (!t.file.empty() && t.attribute.empty()) {
            auto r = run.resolve(file, relative, summary, EntrypointOrigin::FilenameConvention);
            if (run.blocked) {
                c.check = TargetCheck::Pending;
            } else if (r) {
                c.check = TargetCheck::Valid;
                c.resolution = std::move(r);
            } else {
                c.check = TargetCheck::NotApp;
            }
            return c;
        }
        // The attribute must be a module-level name, or the command is Missing or Elsewhere.
        if (summary.module_names.count(t.attribute) == 0) {
            c.check = t.in_application_dir ? TargetCheck::Missing : TargetCheck::Elsewhere;
            c.reason = "`" + t.attribute + "` is not bound at module level of " + file;
            return c;
        }
        bool instance = contains_name(summary.instance_bindings, t.attribute);
        const bool factory = contains_name(summary.factory_functions, t.attribute);
        std::string detail;
        // A name the command cannot serve directly may still be an instance re-exported through an
        // import.
        if (!instance && !(factory && t.factory)) {
            for (const ImportedApp& a : run.imported_apps(file, summary)) {
                // The first imported candidate carrying the name supplies the detail.
                if (a.name == t.attribute && !instance) {
                    instance = true;
                    detail = a.detail;
                }
            }
            if (run.blocked) {
                c.check = TargetCheck::Pending;
                return c;
            }
        }
        if (!instance && !(factory && t.factory)) {
            c.check = TargetCheck::NotApp;
            return c;
        }
        // Forces resolve_app_in_module onto the command's attribute: a one-name instance list, or
        // an empty list with the factory set to that one name.
        ModuleSummary forced = summary;
        if (instance) {
            forced.instance_bindings = {t.attribute};
        } else {
            forced.instance_bindings.clear();
            forced.factory_functions = {t.attribute};
        }
        auto r = resolve_app_in_module(files, app_dir, file, relative, forced, EntrypointOrigin::FilenameConvention);
        // No importable module name, as for the application directory itself, leaves the target
        // Elsewhere.
        if (!r) return c;
        // The runner-up list is the module's own.
        r->evidence.erase(std::remove_if(r->evidence.begin(), r->evidence.end(),
                                         [](const Evidence& e) { return e.kind == "runner-up-candidate"; }),
                          r->evidence.end());
        // The forced summary lost the other instances, so runner-ups are rebuilt from the module's
        // own list.
        for (const auto& name : summary.instance_bindings) {
            if (name != t.attribute) {
                r->evidence.push_back(
                    evidence("runner-up-candidate", file, "`" + name + "` also bound to a FastAPI instance"));
            }
        }
        if (!detail.empty()) r->evidence[0].detail = detail;
        // A module target keeps the command's module name and import root rather than the ones
        // derived from package directories.
        if (t.file.empty()) {
            r->module = t.module;
            r->import_root = import_root;
        }
        r->attribute = t.attribute;
        // The command says whether it calls a factory: no ZR112 either way.
        r->is_factory = !instance;
        r->diagnostics.erase(std::remove_if(r->diagnostics.begin(), r->diagnostics.end(),
                                            [](const Diagnostic& d) { return d.code == "ZR112"; }),
                             r->diagnostics.end());
        c.check = TargetCheck::Valid;
        c.resolution = std::move(r);
        return c;
    };
    std::optional<EntrypointResolution> from_command;
    // Every target is checked, so each missing ASGI target gets its own ZR113; only the first
    // Valid one found before any block is kept.
    for (const commands::StartTarget& t : targets) {
        CheckedTarget c = check_target(t);
        if (c.check == TargetCheck::Missing && t.interface == commands::ServerInterface::Asgi) {
            out.diagnostics.push_back(diagnostics::zr113(t.command, t.declaring_file, c.reason));
        }
        if (c.check == TargetCheck::Valid && !from_command && !run.blocked) {
            from_command = std::move(c.resolution);
            from_command->evidence.push_back(runner_command_evidence(t));
        }
    }

    // Phase 1: the first conventional file that can be read decides.
    std::vector<std::string> queue;
    for (const std::string_view name : kConventionalNames) {
        const std::string path = repo_path::join(app_dir, name);
        if (!files.contains(path)) continue;
        const auto summary = run.examine(path);
        // A block stops phase 1, because a later conventional file must not decide while an
        // earlier one is pending.
        if (run.blocked) break;
        if (!summary) continue;
        auto r = run.resolve(path, name, *summary, EntrypointOrigin::FilenameConvention);
        if (run.blocked) break;
        if (from_command) {
            // The conventional file serving the same object keeps its own
            // resolution; the start command adds its evidence.
            if (r && r->module_path == from_command->module_path && r->attribute == from_command->attribute) {
                // Adds the runner-command evidence, which check_target's caller appended last.
                r->evidence.push_back(from_command->evidence.back());
                return finish(std::move(*r));
            }
            // When the conventional file serves another object, or none, the start command's
            // target wins.
            return finish(std::move(*from_command));
        }
        if (r) return finish(std::move(*r));
        // The first readable conventional file without an app ends phase 1 and queues all
        // conventional names for phase 3.
        out.evidence.push_back(
            evidence("filename-convention", path,
                     "conventional entry file exists but binds no app object; production discovery would stop here"));
        for (const std::string_view n : kConventionalNames) queue.emplace_back(n);
        break;
    }
    // With no conventional file deciding, the start command's target is used, unless the run is
    // blocked.
    if (from_command && !run.blocked) return finish(std::move(*from_command));

    // Phase 2: modules directly in src, packages under the application
    // directory and under its src, then the caller's script-discovery hints.
    for (const std::string_view name : kSrcModules) queue.emplace_back(name);
    // Each package under the application directory, then under src, queues its main, app, api and
    // __init__ files, for example "src/pkg/main.py".
    for (const bool src : {false, true}) {
        const std::string dir = src ? repo_path::join(app_dir, "src") : app_dir;
        for (const std::string& name : packages_under(files, dir)) {
            const std::string p = src ? "src/" + name : name;
            for (const char* file : {"/main.py", "/app.py", "/api.py", "/__init__.py"}) queue.push_back(p + file);
        }
    }
    // Script candidates outside the application directory are dropped, and the others are queued
    // relative to it.
    for (const std::string& path : files.script_candidates(app_dir)) {
        if (app_dir.empty()) {
            queue.push_back(path);
        } else if (path.starts_with(app_dir + "/")) {
            queue.push_back(path.substr(app_dir.size() + 1));
        }
    }

    // Phase 3: static search through the queue, each entry once.
    std::set<std::string, std::less<>> walked;
    for (const std::string& entry : queue) {
        // walked holds each relative entry once, and the wider search later uses it to skip
        // modules already tried.
        if (!walked.insert(entry).second) continue;
        const std::string path = repo_path::join(app_dir, entry);
        if (!files.contains(path)) continue;
        const auto summary = run.examine(path);
        if (!summary) continue;
        auto r = run.resolve(path, entry, *summary, EntrypointOrigin::StaticSearch);
        // While blocked, the loop goes on only so that reads request more modules up to the
        // lookahead; no resolution is accepted.
        if (r && !run.blocked) return finish(std::move(*r));
    }

    if (!inputs.wider_search) {
        // No app was found, so the router flag is reported.
        out.router_seen = run.router;
        return std::move(out);
    }
    // The wider search: the other modules of the application's top level,
    // of src, and of their packages, nearest first, within a budget. The
    // modules read so far count toward the budget too.
    WiderSearchBudget budget{run.texts.size()};
    // Every earlier candidate is decided: an inventory caller is asked for
    // the wider search's modules in one batch, as far as its budget goes.
    if (!run.blocked) {
        // Nothing is pending, so the wider search may request up to kWiderSearchModules modules,
        // and the caller's batch is widened to match.
        run.lookahead = kWiderSearchModules;
        files.widen_source_batch(kWiderSearchModules);
    }
    std::optional<EntrypointResolution> wider;
    walk_wider_search(
        files, app_dir, budget,
        [&](const std::string& path) {
            // Skips modules the queue already tried and modules of nested applications.
            return walked.count(relative_to_app(path)) > 0 || run.in_other_application(path);
        },
        [&](const std::string& path) {
            const auto text = run.read(path);
            // A pending read or a text without any of the listed words returns false, so the walk
            // goes on and may request more modules.
            if (!text || run.blocked || !names_any(*text, kWiderSearchWords)) return false;
            const auto summary = run.examine(path);
            if (!summary) return false;
            auto r = run.resolve(path, relative_to_app(path), *summary, EntrypointOrigin::StaticSearch);
            // The first resolution found while not blocked ends the walk.
            if (!r || run.blocked) return false;
            wider = std::move(r);
            return true;
        });
    if (wider) return finish(std::move(*wider));
    // The wider search found no app either, so the router flag is reported.
    out.router_seen = run.router;
    return std::move(out);
}

}  // namespace zorvan::python
