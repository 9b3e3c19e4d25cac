/*
 * Matches the catalogue's rows for one ecosystem against a project seen through ProjectView
 * callbacks, any of which may be empty and is then skipped. For each row, declarations come from
 * its packages and qualifiers from its with_packages. An excluded_by package present cancels both.
 * Signs from config files, routes, scripts or imports are collected only when they can change the
 * outcome, and inherited declarations survive only when a non-route sign shows use. A declared row
 * must also be qualified. Roles are assigned per row, and once any framework is primary, every
 * "primary-alone" row is demoted to supporting.
 */
#include "ecosystems/catalogue/catalogue.hpp"

#include <algorithm>
#include <array>

namespace zorvan::catalogue {
namespace {

// A config entry ending in "*" expands to one file name for each of these extensions.
constexpr std::array<std::string_view, 6> kScriptExtensions{"js", "mjs", "cjs", "ts", "mts", "cts"};

bool is_inherited(const Declaration& d) { return d.inherited; }
bool is_for_development(const Declaration& d) { return d.for_development; }

void add_sign(std::vector<Sign>& signs, Sign sign) {
    // The linear search keeps signs unique in first-seen order; the lists stay small per row.
    if (std::find(signs.begin(), signs.end(), sign) == signs.end()) signs.push_back(std::move(sign));
}

std::vector<Declaration> declarations_of(const ProjectView& view, std::string_view packages,
                                         std::string_view sections) {
    std::vector<Declaration> out;
    // Without a declared callback the project declares nothing, so every row ends up undeclared.
    if (!view.declared) return out;
    for (const std::string_view package : names_of(packages)) {
        for (Declaration& d : view.declared(package, sections)) out.push_back(std::move(d));
    }
    return out;
}

std::vector<Sign> signs_of(const Row& row, const ProjectView& view) {
    std::vector<Sign> signs;
    if (view.config_files) {
        for (const std::string_view file : names_of(row.with_files)) {
            for (std::string& path : view.config_files(file)) add_sign(signs, {"config", std::move(path)});
        }
        for (const std::string_view entry : names_of(row.config_files)) {
            for (const std::string& name : expand_config_name(entry)) {
                for (std::string& path : view.config_files(name)) add_sign(signs, {"config", std::move(path)});
            }
        }
    }
    if (view.route_dir) {
        for (const std::string_view dir : names_of(row.route_dirs)) {
            if (auto path = view.route_dir(dir)) add_sign(signs, {"route", std::move(*path)});
        }
    }
    if (view.scripts_running) {
        for (const std::string_view command : names_of(row.commands)) {
            for (std::string& script : view.scripts_running(command)) add_sign(signs, {"script", std::move(script)});
        }
    }
    // Import signs are looked for only when no config, route or script sign was found, and the
    // search stops at the first module that imports.
    if (signs.empty() && view.module_importing) {
        for (const std::string_view entry : names_of(row.imports)) {
            const std::size_t colon = entry.find(':');
            // An entry is "module:callee"; without a colon the whole entry is the module and the
            // callee is empty, so "a:b" asks for module "a" calling "b".
            const std::string_view callee = colon == std::string_view::npos ? "" : entry.substr(colon + 1);
            if (auto path = view.module_importing(entry.substr(0, colon), callee)) {
                add_sign(signs, {"import", std::move(*path)});
                break;
            }
        }
    }
    return signs;
}

// Whether the row's signs can change what the declarations decide.
bool signs_decide(const Row& row, const Match& m) {
    // A row that config files alone can detect needs its signs even with no declarations.
    if (row.config_alone == "detects") return true;
    if (m.declarations.empty()) return false;
    // with_files rows need config signs to be qualified, and inherited declarations need a
    // non-route sign to be kept.
    if (!row.with_files.empty()) return true;
    if (std::any_of(m.declarations.begin(), m.declarations.end(), is_inherited) ||
        std::any_of(m.qualifiers.begin(), m.qualifiers.end(), is_inherited)) {
        return true;
    }
    // For declarations that are all development-only, signs decide whether dev_only "needs-sign"
    // shows the row as primary. In every other case signs are skipped and m.signs stays empty.
    return std::all_of(m.declarations.begin(), m.declarations.end(), is_for_development);
}

bool has_file_sign(const std::vector<Sign>& signs, std::string_view path_suffix) {
    return std::any_of(signs.begin(), signs.end(), [&](const Sign& s) {
        // Matches on the path's ending, so a suffix "x.config.ts" matches the sign
        // "web/x.config.ts".
        return s.kind == "config" && s.text.size() >= path_suffix.size() &&
               std::string_view(s.text).substr(s.text.size() - path_suffix.size()) == path_suffix;
    });
}

bool used_by_project(const std::vector<Sign>& signs) {
    // Route signs alone do not count as the project using the technology.
    return std::any_of(signs.begin(), signs.end(), [](const Sign& s) { return s.kind != "route"; });
}

// Own declarations come first; inherited ones count only for a project that
// uses the technology.
void drop_unused_inherited(std::vector<Declaration>& declarations, const std::vector<Sign>& signs) {
    if (used_by_project(signs)) return;
    std::erase_if(declarations, is_inherited);
}

// A row with qualifiers matches only with one of them present.
bool qualified(const Row& row, const Match& m) {
    // A row without qualifier packages or files needs no qualification.
    if (row.with_packages.empty() && row.with_files.empty()) return true;
    if (!m.qualifiers.empty()) return true;
    for (const std::string_view file : names_of(row.with_files)) {
        if (has_file_sign(m.signs, file)) return true;
    }
    return false;
}

}  // namespace

const Row* find_row(std::string_view ecosystem, std::string_view name) {
    // A linear search that returns the first row with this ecosystem and name, or nullptr when
    // none has them.
    for (const Row& row : rows()) {
        if (row.ecosystem == ecosystem && row.name == name) return &row;
    }
    return nullptr;
}

std::vector<std::string> expand_config_name(std::string_view entry) {
    // An entry without a trailing "*", including an empty one, is returned as its only name;
    // "name.*" becomes six names, from "name.js" to "name.cts".
    if (entry.empty() || entry.back() != '*') return {std::string(entry)};
    std::vector<std::string> out;
    out.reserve(std::size(kScriptExtensions));
    const std::string_view stem = entry.substr(0, entry.size() - 1);
    for (const std::string_view ext : kScriptExtensions) out.push_back(std::string(stem).append(ext));
    return out;
}

std::vector<Match> match_project(std::string_view ecosystem, const ProjectView& view) {
    std::vector<Match> out;
    for (const Row& row : rows()) {
        if (row.ecosystem != ecosystem) continue;
        Match m;
        m.row = &row;
        m.declarations = declarations_of(view, row.packages, row.sections);
        m.qualifiers = declarations_of(view, row.with_packages, row.sections);
        // excluded_by is looked up with an empty section list, and it applies only when the row
        // has its own declarations.
        if (!m.declarations.empty() && !declarations_of(view, row.excluded_by, "").empty()) {
            m.declarations.clear();
            m.qualifiers.clear();
        }
        if (signs_decide(row, m)) m.signs = signs_of(row, view);
        // Runs after the signs are gathered, because keeping inherited declarations depends on
        // them.
        drop_unused_inherited(m.declarations, m.signs);
        drop_unused_inherited(m.qualifiers, m.signs);
        m.declared = !m.declarations.empty() && qualified(row, m);
        if (!m.declared) {
            m.declarations.clear();
            m.qualifiers.clear();
        }
        const bool config_seen =
            std::any_of(m.signs.begin(), m.signs.end(), [](const Sign& s) { return s.kind == "config"; });
        // Undeclared rows stay in the result only when they can detect by config alone and a
        // config sign was found.
        if (!m.declared && !(row.config_alone == "detects" && config_seen)) continue;
        m.development_only =
            m.declared && std::all_of(m.declarations.begin(), m.declarations.end(), is_for_development);
        // A development-only row with dev_only "needs-sign" and no signs is not shown, so it gets
        // the supporting role.
        const bool shown = !m.development_only || row.dev_only != "needs-sign" || !m.signs.empty();
        m.role = row.role != "supporting" && m.declared && shown ? "primary" : "supporting";
        out.push_back(std::move(m));
    }
    const bool framework_primary = std::any_of(
        out.begin(), out.end(), [](const Match& m) { return m.row->kind == "framework" && m.role == "primary"; });
    // Demotion runs after all rows are matched, because any primary framework demotes every
    // "primary-alone" row, including rows matched before it.
    if (framework_primary) {
        for (Match& m : out) {
            if (m.row->role == "primary-alone") m.role = "supporting";
        }
    }
    return out;
}

}  // namespace zorvan::catalogue
