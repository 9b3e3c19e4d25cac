/*
 * Turns pyproject.toml text into the typed PyProject record and classifies that record.
 * parse_pyproject hands the parsed TOML tree to read_document, which walks [project],
 * [dependency-groups], [tool] and [build-system] through read_project, read_tool and read_uv, all
 * built on the typed field readers. The first named key of the wrong type stops the walk, and its
 * message becomes the result instead of a record. The classification predicates look only at the
 * finished record. read_application_pyproject chains reading through the file set, parsing and
 * those predicates, and yields at most one diagnostic.
 */
#include "ecosystems/python/manifest/pyproject.hpp"

#include "diagnostics/diagnostics.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::python {
namespace {

// Typed field readers. Each looks `key` up in `table` (a TOML table whose
// dotted path is `path`), leaves `out` untouched when the key is absent, and
// returns false with a message in `err` when the value has the wrong type.

bool read_string(const toml::TomlValue& table, std::string_view key, std::string_view path,
                 std::optional<std::string>& out, std::string& err) {
    const toml::TomlValue* v = table.find(key);
    if (!v) return true;
    if (!v->is_string()) {
        err = toml::toml_type_error(toml::toml_key_path(path, key), "a string", *v);
        return false;
    }
    out = v->text;
    return true;
}

bool string_array_of(const toml::TomlValue& v, const std::string& key_path, std::vector<std::string>& out,
                     std::string& err) {
    if (!v.is_array()) {
        err = toml::toml_type_error(key_path, "an array of strings", v);
        return false;
    }
    out.clear();
    out.reserve(v.array.size());
    for (std::size_t i = 0; i < v.array.size(); ++i) {
        const toml::TomlValue& element = v.array[i];
        if (!element.is_string()) {
            // The path names the first element that is not a string, and later elements are not
            // checked; for example, the second element of project.dependencies gives
            // `project.dependencies[1]`.
            err = toml::toml_type_error(toml::toml_index_path(key_path, i), "a string", element);
            return false;
        }
        out.push_back(element.text);
    }
    return true;
}

bool read_string_array(const toml::TomlValue& table, std::string_view key, std::string_view path,
                       std::optional<std::vector<std::string>>& out, std::string& err) {
    const toml::TomlValue* v = table.find(key);
    if (!v) return true;
    // The strings are collected in a local vector so that `out` stays unchanged on failure,
    // because string_array_of may already have pushed the earlier elements before it meets a bad
    // one.
    std::vector<std::string> values;
    if (!string_array_of(*v, toml::toml_key_path(path, key), values, err)) return false;
    out = std::move(values);
    return true;
}

// A named sub-table: `out` points at it, or stays null when absent.
bool read_table(const toml::TomlValue& table, std::string_view key, std::string_view path, const toml::TomlValue*& out,
                std::string& err) {
    // The pointer is reset before the lookup, so a true return for an absent key always leaves
    // null behind, whatever the caller passed in.
    out = nullptr;
    const toml::TomlValue* v = table.find(key);
    if (!v) return true;
    if (!v->is_table()) {
        err = toml::toml_type_error(toml::toml_key_path(path, key), "a table", *v);
        return false;
    }
    out = v;
    return true;
}

bool read_raw_table(const toml::TomlValue& table, std::string_view key, std::string_view path,
                    std::optional<toml::TomlValue>& out, std::string& err) {
    const toml::TomlValue* v = nullptr;
    if (!read_table(table, key, path, v, err)) return false;
    // The subtree is copied into the record, so the record does not depend on the parsed tree,
    // which is local to parse_pyproject.
    if (v) out = *v;
    return true;
}

// Nothing is type-checked here: any value kind is kept, so this reader cannot fail and returns
// nothing.
void read_raw_value(const toml::TomlValue& table, std::string_view key, std::optional<toml::TomlValue>& out) {
    if (const toml::TomlValue* v = table.find(key)) out = *v;
}

bool read_project(const toml::TomlValue& t, ProjectTable& out, std::string& err) {
    // This is the dotted prefix for error messages, so a bad name is reported as `project.name`.
    const std::string path = "project";
    if (!read_string(t, "name", path, out.name, err)) return false;
    if (!read_string_array(t, "dependencies", path, out.dependencies, err)) return false;
    const toml::TomlValue* extras = nullptr;
    if (!read_table(t, "optional-dependencies", path, extras, err)) return false;
    if (extras) {
        const std::string extras_path = toml::toml_key_path(path, "optional-dependencies");
        // The map is built locally so the optional stays empty if any extra fails. The map also
        // orders extras by name, not by document order.
        std::map<std::string, std::vector<std::string>> map;
        for (const toml::TomlEntry& e : extras->table) {
            std::vector<std::string> reqs;
            if (!string_array_of(e.value, toml::toml_key_path(extras_path, e.key), reqs, err)) return false;
            map.emplace(e.key, std::move(reqs));
        }
        out.optional_dependencies = std::move(map);
    }
    return read_string(t, "requires-python", path, out.requires_python, err);
}

bool read_uv(const toml::TomlValue& t, UvTable& out, std::string& err) {
    const std::string path = "tool.uv";
    const toml::TomlValue* ws = nullptr;
    if (!read_table(t, "workspace", path, ws, err)) return false;
    if (ws) {
        const std::string ws_path = "tool.uv.workspace";
        UvWorkspace w;
        if (!read_string_array(*ws, "members", ws_path, w.members, err)) return false;
        if (!read_string_array(*ws, "exclude", ws_path, w.exclude, err)) return false;
        out.workspace = std::move(w);
    }
    if (!read_string_array(t, "dev-dependencies", path, out.dev_dependencies, err)) return false;
    if (!read_raw_table(t, "sources", path, out.sources, err)) return false;
    read_raw_value(t, "default-groups", out.default_groups);
    return true;
}

bool read_tool(const toml::TomlValue& t, ToolTable& out, std::string& err) {
    const std::string path = "tool";
    const toml::TomlValue* uv = nullptr;
    if (!read_table(t, "uv", path, uv, err)) return false;
    if (uv) {
        UvTable u;
        if (!read_uv(*uv, u, err)) return false;
        out.uv = std::move(u);
    }
    if (!read_raw_table(t, "poetry", path, out.poetry, err)) return false;
    read_raw_value(t, "pdm", out.pdm);
    read_raw_value(t, "taskipy", out.taskipy);
    read_raw_value(t, "poe", out.poe);
    const toml::TomlValue* fastapi = nullptr;
    if (!read_table(t, "fastapi", path, fastapi, err)) return false;
    if (fastapi) {
        FastapiTable f;
        if (!read_string(*fastapi, "entrypoint", "tool.fastapi", f.entrypoint, err)) return false;
        out.fastapi = std::move(f);
    }
    return true;
}

bool read_document(const toml::TomlValue& root, PyProject& out, std::string& err) {
    // Root keys are taken from the raw tree in document order, before any type check. The names
    // under [tool] are gathered only when it is a table; otherwise the read_table call below fails
    // the document.
    for (const toml::TomlEntry& e : root.table) out.top_level_keys.push_back(e.key);
    if (const toml::TomlValue* tool = root.find("tool"); tool && tool->is_table()) {
        for (const toml::TomlEntry& e : tool->table) out.tool_names.push_back(e.key);
    }
    const toml::TomlValue* project = nullptr;
    // An empty path marks the document root when key paths are built for messages.
    if (!read_table(root, "project", "", project, err)) return false;
    if (project) {
        ProjectTable p;
        if (!read_project(*project, p, err)) return false;
        out.project = std::move(p);
    }
    if (!read_raw_table(root, "dependency-groups", "", out.dependency_groups, err)) return false;
    const toml::TomlValue* tool = nullptr;
    if (!read_table(root, "tool", "", tool, err)) return false;
    if (tool) {
        ToolTable t;
        if (!read_tool(*tool, t, err)) return false;
        out.tool = std::move(t);
    }
    const toml::TomlValue* build = nullptr;
    if (!read_table(root, "build-system", "", build, err)) return false;
    if (build) {
        BuildSystem b;
        if (!read_string(*build, "build-backend", "build-system", b.build_backend, err)) return false;
        out.build_system = std::move(b);
    }
    return true;
}

}  // namespace

bool is_workspace_root(const PyProject& pyproject) {
    // An empty workspace table still counts, even with no members or exclude.
    return pyproject.tool && pyproject.tool->uv && pyproject.tool->uv->workspace;
}

bool has_project_table(const PyProject& pyproject) { return pyproject.project.has_value(); }

bool is_poetry_project(const PyProject& pyproject) {
    if (!pyproject.tool || !pyproject.tool->poetry) return false;
    const toml::TomlValue* name = pyproject.tool->poetry->find("name");
    // A [tool.poetry] whose name is missing, or is not a string, does not count as a Poetry
    // project.
    return name && name->is_string();
}

bool is_tool_configuration_only(const PyProject& pyproject) {
    static constexpr std::string_view kPackagingTools[] = {"poetry", "pdm",     "uv",           "hatch", "setuptools",
                                                           "flit",   "maturin", "scikit-build", "pixi"};
    // An empty document, or a [tool] table with no entries, is not treated as configuration only.
    if (pyproject.top_level_keys.empty() || pyproject.tool_names.empty()) return false;
    // Any root key other than tool disqualifies the file, including project, build-system and
    // dependency-groups.
    for (const std::string& key : pyproject.top_level_keys) {
        if (key != "tool") return false;
    }
    for (const std::string& name : pyproject.tool_names) {
        // Tool names must match exactly. [tool.ruff] plus [tool.pytest] gives true, while adding
        // [tool.hatch] gives false.
        for (std::string_view packaging : kPackagingTools) {
            if (name == packaging) return false;
        }
    }
    return true;
}

bool declares_project_dependencies(const PyProject& pyproject) {
    // `dependencies = []` counts as declaring nothing, the same as a missing key.
    return pyproject.project && pyproject.project->dependencies && !pyproject.project->dependencies->empty();
}

std::variant<PyProject, std::string> parse_pyproject(std::string_view text) {
    auto parsed = toml::parse_toml(text);
    // TOML syntax errors return the parser's own message.
    if (auto* e = std::get_if<toml::TomlError>(&parsed)) return std::move(e->message);
    PyProject out;
    std::string err;
    // A record filled only partway through is thrown away, so callers get either a complete record
    // or a message.
    if (!read_document(std::get<toml::TomlValue>(parsed), out, err)) return err;
    return out;
}

ApplicationPyProject read_application_pyproject(const fileset::FileSet& files, std::string_view dir) {
    const std::string path = repo_path::join(dir, "pyproject.toml");
    ApplicationPyProject out;
    const std::optional<std::string> text = files.read_text(path);
    if (!text) {
        // Text missing while a request for this path is pending stays silent. Only other missing
        // text is reported, quoting the file set's size cap.
        if (!files.is_requested(path)) {
            const std::uint64_t cap = files.max_file_bytes();
            out.diagnostic = diagnostics::zr801_pyproject_unreadable(cap, path);
        }
        return out;
    }
    auto parsed = parse_pyproject(*text);
    if (auto* message = std::get_if<std::string>(&parsed)) {
        out.diagnostic = diagnostics::zr201(*message, path);
        return out;
    }
    PyProject record = std::move(std::get<PyProject>(parsed));
    // For example, a file holding only [build-system] fails all four checks: top_level_keys is
    // ["build-system"], so it is not configuration only, and ZR202 follows.
    if (!has_project_table(record) && !is_workspace_root(record) && !is_poetry_project(record) &&
        !is_tool_configuration_only(record)) {
        out.diagnostic = diagnostics::zr202(path);
    }
    // The record is returned even when ZR202 is set, so callers can still read its dependencies.
    out.pyproject = std::move(record);
    return out;
}

}  // namespace zorvan::python
