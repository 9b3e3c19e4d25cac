#include "ecosystems/python/entrypoint/entrypoint.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "platform/pyparse/unicode.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan::python {
namespace {

constexpr std::string_view kConventionalNames[] = {"main.py",     "app.py",     "api.py",
                                                   "app/main.py", "app/app.py", "app/api.py"};


std::string dots_to_slashes(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '.', '/');
    return out;
}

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

Evidence evidence(std::string kind, std::string path, std::string detail) {
    return Evidence{std::move(kind), std::move(path), std::nullopt, std::move(detail)};
}

void add_syntax_diagnostics(const ModuleSummary& summary, std::string_view module_path,
                            std::vector<Diagnostic>& out) {
    for (const auto& e : summary.syntax_errors) out.push_back(diagnostics::zr200(e.message, module_path, e.span));
}

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Directories directly under dir that directly hold an "__init__.py", in
// byte order. Walks one key per child directory of dir, skipping subtrees.
std::set<std::string, std::less<>> packages_under(const fileset::FileSet& files, std::string_view dir) {
    std::set<std::string, std::less<>> out;
    const std::string prefix = dir.empty() ? std::string() : std::string(dir) + "/";
    auto it = files.entries.lower_bound(prefix);
    while (it != files.entries.end() && it->first.starts_with(prefix)) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            ++it;
            continue;
        }
        const std::string name(rest.substr(0, slash));
        if (files.contains(prefix + name + "/__init__.py")) out.insert(name);
        it = files.entries.lower_bound(prefix + name + "0");  // '0' follows '/': past the subtree
    }
    return out;
}

}  // namespace

void request_configured_entrypoint_files(const fileset::FileSet& files, std::string_view app_dir,
                                         std::string_view configured) {
    const std::size_t colon = configured.find(':');
    if (colon == std::string_view::npos) return;
    const std::string module_path = dots_to_slashes(configured.substr(0, colon));
    const std::string_view dir0 = repo_path::internal(app_dir);
    for (const std::string& dir : {std::string(dir0), repo_path::join(dir0, "src")}) {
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
    bool valid = colon != std::string_view::npos;
    std::string_view module;
    std::string_view attribute;
    if (valid) {
        module = configured.substr(0, colon);
        attribute = configured.substr(colon + 1);
        valid = pyparse::is_identifier(attribute);
        for (const std::string_view part : split(module, '.')) valid = valid && pyparse::is_identifier(part);
    }
    if (!valid) {
        out.diagnostics.push_back(diagnostics::zr503(configured));
        return out;
    }
    const std::string module_path = dots_to_slashes(module);
    std::string file;
    std::string import_root;
    for (const std::string& base : {std::string(app_dir), repo_path::join(app_dir, "src")}) {
        for (const std::string& candidate : {module_path + ".py", module_path + "/__init__.py"}) {
            const std::string path = repo_path::join(base, candidate);
            if (files.contains(path)) {
                file = path;
                import_root = base.empty() ? "." : base;
                break;
            }
        }
        if (!file.empty()) break;
    }
    const std::optional<std::string> text = file.empty() ? std::nullopt : files.read_text(file);
    if (!text) {
        out.diagnostics.push_back(diagnostics::zr503(configured));
        return out;
    }
    const ModuleSummary summary = scan_module(*text);
    std::vector<Diagnostic> diagnostics;
    add_syntax_diagnostics(summary, file, diagnostics);
    if (summary.module_names.find(attribute) == summary.module_names.end()) {
        diagnostics.push_back(diagnostics::zr504(configured));
        out.diagnostics = std::move(diagnostics);
        return out;
    }
    const bool instance = contains_name(summary.instance_bindings, attribute);
    const bool factory = contains_name(summary.factory_functions, attribute);
    if (!instance && !factory) diagnostics.push_back(diagnostics::zr505(attribute, file));
    EntrypointResolution r;
    r.module_path = file;
    r.module = std::string(module);
    r.attribute = std::string(attribute);
    r.import_root = import_root;
    r.is_factory = !instance && factory;
    r.origin = label == "hint" ? EntrypointOrigin::Hint : EntrypointOrigin::ToolFastapi;
    r.evidence.push_back(evidence("config-entrypoint", file,
                                  "validated " + std::string(label) + " entrypoint `" + std::string(configured) + "`"));
    r.diagnostics = std::move(diagnostics);
    out.resolution = std::move(r);
    return out;
}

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

std::optional<EntrypointResolution> resolve_app_in_module(const fileset::FileSet& files, std::string_view app_dir,
                                                          std::string_view module_path,
                                                          std::string_view relative_path,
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
        for (const auto& record : summary.from_imports) {
            const std::string x = dots_to_slashes(record.module) + ".py";
            std::string file;
            if (record.level == 1) {
                file = repo_path::join(repo_path::join(app_dir, package_dir), x);
            } else {
                std::string base(app_dir);
                std::string_view inner = package_dir;
                if (package_dir.starts_with("src/")) {
                    base = repo_path::join(app_dir, "src");
                    inner = package_dir.substr(4);
                }
                const std::string_view top = inner.substr(0, inner.find('/'));
                if (record.module != top && !record.module.starts_with(std::string(top) + ".")) continue;
                file = repo_path::join(base, x);
            }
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
    if (attribute.empty() && !summary.factory_functions.empty()) {
        attribute = summary.factory_functions.front();
        is_factory = true;
    }
    if (attribute.empty()) return std::nullopt;

    // Module name: the file's own name, then every enclosing directory that
    // is a package (holds an __init__.py), innermost first.
    std::string_view rel = relative_path;
    if (rel.ends_with(".py")) rel.remove_suffix(3);
    std::vector<std::string_view> parts = split(rel, '/');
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
        r.import_root = app_dir.empty() ? "." : std::string(app_dir);
    }
    r.module_path = std::string(module_path);
    r.attribute = attribute;
    r.is_factory = is_factory;
    r.origin = origin;
    r.evidence.push_back(evidence(is_factory ? "factory-function" : "app-instance", r.module_path,
                                  detail.empty() ? "`" + attribute + "` bound at module level" : detail));
    if (is_factory) r.diagnostics.push_back(diagnostics::zr112(attribute, r.module_path));
    if (origin == EntrypointOrigin::StaticSearch) {
        r.diagnostics.push_back(diagnostics::zr111(r.module + ":" + attribute, r.module_path));
    }
    for (const auto& name : instances) {
        if (name != attribute) {
            r.evidence.push_back(
                evidence("runner-up-candidate", r.module_path, "`" + name + "` also bound to a FastAPI instance"));
        }
    }
    return r;
}

DiscoveryOutcome discover_entrypoint(const fileset::FileSet& files, std::string_view app_dir) {
    app_dir = repo_path::internal(app_dir);
    DiscoveryOutcome out;
    bool router = false;
    auto finish = [&](EntrypointResolution r) {
        out.diagnostics.insert(out.diagnostics.end(), r.diagnostics.begin(), r.diagnostics.end());
        out.resolution = std::move(r);
        out.router_seen = false;
        return std::move(out);
    };

    // Phase 1: the first conventional file that can be read decides.
    std::vector<std::string> queue;
    for (const std::string_view name : kConventionalNames) {
        const std::string path = repo_path::join(app_dir, name);
        if (!files.contains(path)) continue;
        const auto summary = load_and_scan_module(files, path, out.diagnostics, router);
        if (!summary) continue;
        auto r = resolve_app_in_module(files, app_dir, path, name, *summary, EntrypointOrigin::FilenameConvention);
        if (r) return finish(std::move(*r));
        out.evidence.push_back(evidence(
            "filename-convention", path,
            "conventional entry file exists but binds no app object; production discovery would stop here"));
        for (const std::string_view n : kConventionalNames) queue.emplace_back(n);
        break;
    }

    // Phase 2: packages under the application directory and under its src,
    // then the caller's script-discovery hints.
    for (const bool src : {false, true}) {
        const std::string dir = src ? repo_path::join(app_dir, "src") : std::string(app_dir);
        for (const std::string& name : packages_under(files, dir)) {
            const std::string p = src ? "src/" + name : name;
            for (const char* file : {"/main.py", "/app.py", "/api.py", "/__init__.py"}) queue.push_back(p + file);
        }
    }
    for (const std::string& path : files.script_candidates(app_dir)) {
        if (app_dir.empty()) {
            queue.push_back(path);
        } else if (path.starts_with(std::string(app_dir) + "/")) {
            queue.push_back(path.substr(app_dir.size() + 1));
        }
    }

    // Phase 3: static search through the queue, each entry once.
    std::set<std::string, std::less<>> walked;
    for (const std::string& entry : queue) {
        if (!walked.insert(entry).second) continue;
        const std::string path = repo_path::join(app_dir, entry);
        if (!files.contains(path)) continue;
        const auto summary = load_and_scan_module(files, path, out.diagnostics, router);
        if (!summary) continue;
        auto r = resolve_app_in_module(files, app_dir, path, entry, *summary, EntrypointOrigin::StaticSearch);
        if (r) return finish(std::move(*r));
    }
    out.router_seen = router;
    return out;
}

}  // namespace zorvan::python
