// Batch entry point into the TOML and Python manifest readers for the Python
// oracle tests. Reads a JSON array of strings from stdin and writes a JSON
// array with one result per input:
//   pymanifest_tool tree       -> {"ok": true, "value": V} | {"ok": false, "error": "..."}
//                                 V: table -> object, array -> list, scalars as
//                                 [kind, value] with kind "string", "integer"
//                                 (decimal text), "float" (text), "boolean",
//                                 "offset date-time", "local date-time",
//                                 "local date", "local time" (text)
//   pymanifest_tool pyproject  -> {"ok": true, "record": {...}} | {"ok": false, "error": "..."}
//   pymanifest_tool name       -> the normalised name
//   pymanifest_tool requirement -> null | {"name", "raw", "specifier", "extras", "markers"}
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/requirement.hpp"
#include "ecosystems/python/norm/names.hpp"
#include "platform/toml/toml_tree.hpp"

using nlohmann::json;
using namespace zorvan;
using namespace zorvan::python;
using namespace zorvan::toml;

namespace {

// Converts a parsed TOML value recursively. Tables become objects, and since nlohmann::json keeps
// object keys in a std::map, the output keys come out sorted rather than in document order; if the
// same key appeared twice in v.table, the later value would overwrite the earlier one.
json tree_json(const TomlValue& v) {
    switch (v.kind) {
        case TomlKind::Table: {
            json out = json::object();
            for (const TomlEntry& e : v.table) out[e.key] = tree_json(e.value);
            return out;
        }
        case TomlKind::Array: {
            json out = json::array();
            for (const TomlValue& e : v.array) out.push_back(tree_json(e));
            return out;
        }
        case TomlKind::Integer:
            // Integers go out as decimal text, the "integer" form the usage note promises, so the
            // reader gets the exact digits instead of a JSON number.
            return json::array({"integer", std::to_string(v.integer)});
        case TomlKind::Boolean:
            return json::array({"boolean", v.boolean});
        // Every remaining kind, the floats and the four date and time kinds, is written as its
        // kind name paired with the value's stored text.
        default:
            return json::array({std::string(toml_kind_name(v.kind)), v.text});
    }
}

// Maps an empty optional to JSON null and otherwise converts the held value, so each T used here
// must be convertible to json.
template <typename T>
json opt(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// Absent project, tool and build-system sections are left out of the object entirely. Sections
// that are only checked for presence (dependency-groups, sources, default-groups, poetry, pdm) are
// always written, as booleans.
json pyproject_json(const PyProject& p) {
    json out = json::object();
    if (p.project) {
        json project = json::object();
        project["name"] = opt(p.project->name);
        project["dependencies"] = opt(p.project->dependencies);
        project["optional-dependencies"] = opt(p.project->optional_dependencies);
        project["requires-python"] = opt(p.project->requires_python);
        out["project"] = project;
    }
    out["dependency-groups"] = p.dependency_groups.has_value();
    if (p.tool) {
        json tool = json::object();
        if (p.tool->uv) {
            json uv = json::object();
            if (p.tool->uv->workspace) {
                uv["workspace"] = {{"members", opt(p.tool->uv->workspace->members)},
                                   {"exclude", opt(p.tool->uv->workspace->exclude)}};
            }
            uv["dev-dependencies"] = opt(p.tool->uv->dev_dependencies);
            uv["sources"] = p.tool->uv->sources.has_value();
            uv["default-groups"] = p.tool->uv->default_groups.has_value();
            tool["uv"] = uv;
        }
        tool["poetry"] = p.tool->poetry.has_value();
        tool["pdm"] = p.tool->pdm.has_value();
        if (p.tool->fastapi) tool["fastapi"] = {{"entrypoint", opt(p.tool->fastapi->entrypoint)}};
        out["tool"] = tool;
    }
    if (p.build_system) out["build-system"] = {{"build-backend", opt(p.build_system->build_backend)}};
    // Both derived answers are computed from the whole record and written even when every section
    // is missing.
    out["workspace_root"] = is_workspace_root(p);
    out["declares_project_dependencies"] = declares_project_dependencies(p);
    return out;
}

// Produces the result for a single input. An unrecognised mode gives null for every input instead
// of an error.
json run(const std::string& mode, const std::string& input) {
    if (mode == "tree") {
        auto r = parse_toml(input);
        if (auto* e = std::get_if<TomlError>(&r)) return {{"ok", false}, {"error", e->message}};
        return {{"ok", true}, {"value", tree_json(std::get<TomlValue>(r))}};
    }
    if (mode == "pyproject") {
        auto r = parse_pyproject(input);
        if (auto* e = std::get_if<std::string>(&r)) return {{"ok", false}, {"error", *e}};
        return {{"ok", true}, {"record", pyproject_json(std::get<PyProject>(r))}};
    }
    if (mode == "name") return normalize_name(input);
    if (mode == "requirement") {
        // A failed parse comes back as an empty result and is reported as JSON null; the two fixed
        // string arguments are passed through unchanged.
        auto dep = parse_requirement(input, "g", "p");
        if (!dep) return nullptr;
        return {{"name", dep->name},
                {"raw", dep->raw},
                {"specifier", dep->specifier},
                {"extras", dep->extras},
                {"markers", opt(dep->markers)}};
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pymanifest_tool tree|pyproject|name|requirement < inputs.json\n";
        return 2;
    }
    const std::string mode = argv[1];
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // json::parse throws on malformed input, and get<std::string>() below throws on any element
    // that is not a string. Neither exception is caught here, so either one ends the run.
    const json inputs = json::parse(text);
    json out = json::array();
    for (const json& item : inputs) out.push_back(run(mode, item.get<std::string>()));
    // Prints everything on one line (indent -1). The replace handler substitutes U+FFFD for
    // invalid UTF-8 in strings instead of throwing, so a bad byte in the input cannot abort the
    // output.
    std::cout << out.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
}
