/*
 * Collects an application's declared dependencies from pyproject.toml tables, requirements files,
 * inline script blocks and a Pipfile, turning each requirement text into a DeclaredDep labelled
 * with its group and declaring file. Text that parse_requirement rejects is dropped without a
 * diagnostic. collect_python_dependencies calls the readers in a fixed order under the
 * kMaxDeclaredDependencies cap, then sorts the result and decides on ZR300. is_on_install_path and
 * check_fastapi_install_path then judge, from group labels alone, whether the package manager
 * would install fastapi.
 */
#include "ecosystems/python/manifest/dependency_sources.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/python/manifest/requirement.hpp"
#include "ecosystems/python/manifest/requirements_files.hpp"
#include "ecosystems/python/norm/names.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::python {
namespace {

void add(std::vector<DeclaredDep>& out, std::string_view text, std::string_view group, std::string_view source) {
    if (auto dep = parse_requirement(text, group, source)) out.push_back(std::move(*dep));
}

void add_strings(std::vector<DeclaredDep>& out, const std::vector<std::string>& texts, std::string_view group,
                 std::string_view source) {
    for (const std::string& text : texts) add(out, text, group, source);
}

// Non-string elements, such as include tables, are ignored.
void add_string_elements(std::vector<DeclaredDep>& out, const toml::TomlValue& array, std::string_view group,
                         std::string_view source) {
    for (const toml::TomlValue& element : array.array) {
        if (element.is_string()) add(out, element.text, group, source);
    }
}

// Keys of a table of name -> constraint, as requirement texts ("python" skipped).
void add_keys_except_python(std::vector<DeclaredDep>& out, const toml::TomlValue* table, std::string_view group,
                            std::string_view source) {
    if (!table || !table->is_table()) return;
    for (const toml::TomlEntry& e : table->table) {
        // Keys are compared after normalize_name, so any spelling that normalizes to "python" is
        // skipped. Only the key is passed as requirement text; its constraint value is never read.
        if (normalize_name(e.key) != "python") add(out, e.key, group, source);
    }
}

void read_dependency_groups(std::vector<DeclaredDep>& out, const toml::TomlValue& groups, std::string_view source) {
    // The budget is every element the table holds directly plus the include cap. Example: dev =
    // ["pytest", {include-group = "test"}] and test = ["coverage"] give own_elements 3; expanding
    // dev reads 3 elements and test reads 1, so 4 reads against a budget of 65539.
    std::size_t own_elements = 0;
    for (const toml::TomlEntry& e : groups.table) {
        if (e.value.is_array()) own_elements += e.value.array.size();
    }
    const std::size_t budget = own_elements + kMaxDependencyGroupIncludeReads;
    std::size_t reads = 0;
    for (const toml::TomlEntry& top : groups.table) {
        // Members reached through include-group are labelled with the top-level group, so
        // "coverage" above appears under both "group:dev" and "group:test".
        const std::string group = "group:" + top.key;
        // Each top-level group is expanded with its own stack and visited set, so a cycle such as
        // a including b including a stops at the visited check, while a group included by several
        // others is read again for each of them.
        std::vector<std::string_view> stack{top.key};
        std::set<std::string_view> visited;
        while (!stack.empty()) {
            const std::string_view name = stack.back();
            stack.pop_back();
            if (!visited.insert(name).second) continue;
            const toml::TomlValue* members = groups.find(name);
            if (!members || !members->is_array()) continue;
            for (const toml::TomlValue& element : members->array) {
                // Going over the budget ends the whole expansion, including the top-level groups
                // not yet visited.
                if (++reads > budget) return;
                if (element.is_string()) {
                    add(out, element.text, group, source);
                } else if (element.is_table()) {
                    const toml::TomlValue* include = element.find("include-group");
                    // The views point into the TOML value, which outlives this call. The stack is
                    // LIFO, so an included group is expanded after the current group's elements,
                    // the last include first.
                    if (include && include->is_string()) stack.push_back(include->text);
                }
            }
        }
    }
}

}  // namespace

std::vector<DeclaredDep> read_pyproject_dependencies(const PyProject& pyproject, std::string_view pyproject_path) {
    std::vector<DeclaredDep> out;
    const std::string_view src = pyproject_path;
    if (pyproject.project) {
        if (pyproject.project->dependencies) add_strings(out, *pyproject.project->dependencies, "project", src);
        if (pyproject.project->optional_dependencies) {
            for (const auto& [extra, reqs] : *pyproject.project->optional_dependencies) {
                add_strings(out, reqs, "optional:" + extra, src);
            }
        }
    }
    if (pyproject.dependency_groups && pyproject.dependency_groups->is_table()) {
        read_dependency_groups(out, *pyproject.dependency_groups, src);
    }
    // Without a [tool] table only the standard tables are read.
    if (!pyproject.tool) return out;
    const ToolTable& tool = *pyproject.tool;
    if (tool.uv && tool.uv->dev_dependencies) add_strings(out, *tool.uv->dev_dependencies, "dev", src);
    if (tool.poetry && tool.poetry->is_table()) {
        const toml::TomlValue& poetry = *tool.poetry;
        add_keys_except_python(out, poetry.find("dependencies"), "poetry:main", src);
        add_keys_except_python(out, poetry.find("dev-dependencies"), "poetry:dev", src);
        const toml::TomlValue* groups = poetry.find("group");
        if (groups && groups->is_table()) {
            for (const toml::TomlEntry& g : groups->table) {
                if (!g.value.is_table()) continue;
                add_keys_except_python(out, g.value.find("dependencies"), "poetry:group:" + g.key, src);
            }
        }
    }
    if (tool.pdm && tool.pdm->is_table()) {
        const toml::TomlValue& pdm = *tool.pdm;
        const toml::TomlValue* deps = pdm.find("dependencies");
        // PDM's own dependencies share the "project" label with [project] dependencies.
        if (deps && deps->is_array()) add_string_elements(out, *deps, "project", src);
        const toml::TomlValue* dev = pdm.find("dev-dependencies");
        if (dev && dev->is_table()) {
            for (const toml::TomlEntry& g : dev->table) {
                if (g.value.is_array()) add_string_elements(out, g.value, "pdm:group:" + g.key, src);
            }
        }
    }
    return out;
}

InlineScriptMetadata read_inline_script(std::string_view text, std::string_view script_path) {
    InlineScriptMetadata out;
    const std::vector<std::string_view> lines = text::split_lines(text);
    std::size_t i = 0;
    while (i < lines.size() && text::trim(lines[i]) != "# /// script") ++i;
    if (i == lines.size()) return out;
    std::string block;
    for (++i; i < lines.size(); ++i) {
        if (text::trim(lines[i]) == "# ///") break;
        std::string_view line = text::trim_start(lines[i]);
        // A blank line or a line that does not start with '#' after leading whitespace discards
        // the whole block, returning empty metadata.
        if (line.empty() || line.front() != '#') return out;
        line.remove_prefix(1);
        // Removes '#' and at most one following space, so "#   x = 1" becomes "  x = 1".
        if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        block += line;
        block += '\n';
    }
    auto parsed = toml::parse_toml(block);
    const toml::TomlValue* root = std::get_if<toml::TomlValue>(&parsed);
    // If the TOML parse fails, the variant holds no TomlValue and the result is empty.
    if (!root) return out;
    if (const toml::TomlValue* deps = root->find("dependencies"); deps && deps->is_array()) {
        add_string_elements(out.dependencies, *deps, "project", script_path);
    }
    if (const toml::TomlValue* rp = root->find("requires-python"); rp && rp->is_string())
        out.requires_python = rp->text;
    return out;
}

std::vector<DeclaredDep> read_pipfile_dependencies(std::string_view text, std::string_view pipfile_path) {
    std::vector<DeclaredDep> out;
    auto parsed = toml::parse_toml(text);
    const toml::TomlValue* root = std::get_if<toml::TomlValue>(&parsed);
    if (!root) return out;
    for (const auto& [key, group] : {std::pair<std::string_view, std::string_view>{"packages", "project"},
                                     std::pair<std::string_view, std::string_view>{"dev-packages", "dev"}}) {
        const toml::TomlValue* table = root->find(key);
        if (!table || !table->is_table()) continue;
        // Only keys are used as requirement texts, so version constraints written in the values
        // are not seen.
        for (const toml::TomlEntry& e : table->table) add(out, e.key, group, pipfile_path);
    }
    return out;
}

CollectedDependencies collect_python_dependencies(const fileset::FileSet& files, std::string_view dir,
                                                  const ManifestDiscovery& discovery,
                                                  const std::optional<PyProject>& pyproject,
                                                  RequirementsBudget* budget) {
    CollectedDependencies out;
    std::vector<DeclaredDep>& declared = out.declared;
    // Once the cap is reached, the rest of that batch and of every later batch is dropped.
    auto append = [&declared](std::vector<DeclaredDep>&& more) {
        for (DeclaredDep& dep : more) {
            if (declared.size() >= kMaxDeclaredDependencies) return;
            declared.push_back(std::move(dep));
        }
    };
    if (pyproject) {
        const std::string path =
            discovery.pyproject_path ? *discovery.pyproject_path : repo_path::join(dir, "pyproject.toml");
        append(read_pyproject_dependencies(*pyproject, path));
    }
    // Requirements files exported from the lock of a pyproject.toml that
    // declares dependencies repeat that declaration.
    std::vector<std::string>* lock_exports = declared.empty() ? nullptr : &out.lock_exports;
    if (declared.size() < kMaxDeclaredDependencies) {
        // Passes the remaining room under the cap, so the reader stops early as well.
        append(read_requirements_files(files, discovery.requirements_files, kMaxDeclaredDependencies - declared.size(),
                                       budget, lock_exports));
    }
    for (const std::string& script : discovery.inline_scripts) {
        const std::optional<std::string> text = files.read_text(script);
        if (!text) continue;
        InlineScriptMetadata meta = read_inline_script(*text, script);
        append(std::move(meta.dependencies));
        // The first script that states requires-python wins; later ones are still read for their
        // dependencies.
        if (!out.inline_requires_python && meta.requires_python) out.inline_requires_python = meta.requires_python;
    }
    const std::string pipfile = repo_path::join(dir, "Pipfile");
    if (files.contains(pipfile)) {
        if (const std::optional<std::string> text = files.read_text(pipfile)) {
            append(read_pipfile_dependencies(*text, pipfile));
        }
    }
    // Stable, so entries with the same name and path keep their reading order, and with it their
    // group order.
    std::stable_sort(out.declared.begin(), out.declared.end(), [](const DeclaredDep& a, const DeclaredDep& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.source.path < b.source.path;
    });
    if (pyproject && declares_project_dependencies(*pyproject)) {
        const bool has_requirements_txt = std::any_of(
            discovery.requirements_files.begin(), discovery.requirements_files.end(), [&](const std::string& p) {
                // Matches a file named exactly "requirements.txt" in any directory the discovery
                // listed, unless it was recorded as a lock export.
                return repo_path::file_name(p) == "requirements.txt" &&
                       std::find(out.lock_exports.begin(), out.lock_exports.end(), p) == out.lock_exports.end();
            });
        if (has_requirements_txt) out.zr300 = diagnostics::zr300(repo_path::display(dir));
    }
    return out;
}

bool is_on_install_path(std::string_view group, const std::optional<std::string>& package_manager) {
    // Example: "group:dev" is on the path under "uv" but not under "poetry"; with no package
    // manager, only "project" is.
    if (group == "project") return true;
    if (!package_manager) return false;
    if (*package_manager == "uv") return group == "dev" || group == "group:dev";
    if (*package_manager == "poetry") return group == "poetry:main";
    return false;
}

FastapiInstallCheck check_fastapi_install_path(const std::vector<std::string>& groups,
                                               const std::optional<std::string>& package_manager,
                                               std::string_view app_dir) {
    FastapiInstallCheck out;
    // With no fastapi declaration there is nothing to judge, so installable stays true and no
    // diagnostics are added.
    if (groups.empty()) return out;
    const bool on_path = std::any_of(groups.begin(), groups.end(),
                                     [&](const std::string& g) { return is_on_install_path(g, package_manager); });
    if (on_path) return out;
    out.installable = false;
    const std::string path = repo_path::display(app_dir);
    // Example: groups ["optional:web", "dev"] under poetry give two ZR301s, one per group in the
    // given order, then one ZR307.
    for (const std::string& g : groups) out.diagnostics.push_back(diagnostics::zr301("fastapi", g, path));
    out.diagnostics.push_back(diagnostics::zr307("fastapi", path));
    return out;
}

}  // namespace zorvan::python
