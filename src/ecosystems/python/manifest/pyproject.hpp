// pyproject.toml: the typed record and the routine every reader of the file
// goes through, plus the application-level reading that reports problems.
//
// Every key is optional. Keys the record does not name are ignored at every
// level; a named key holding a value of the wrong TOML type invalidates the
// whole document. Some fields keep a raw TOML subtree (toml::TomlValue) because the
// dependency readers walk them by hand: a "table" field must hold a table, a
// "value" field accepts anything.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fileset/fileset.hpp"
#include "model/records.hpp"
#include "platform/toml/toml_tree.hpp"

namespace zorvan::python {

// [project]
struct ProjectTable {
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> dependencies;
    // extra name -> requirements, ascending byte order of the extra name
    std::optional<std::map<std::string, std::vector<std::string>>> optional_dependencies;
    std::optional<std::string> requires_python;
};

// [tool.uv.workspace]
struct UvWorkspace {
    std::optional<std::vector<std::string>> members;  // glob patterns
    std::optional<std::vector<std::string>> exclude;  // glob patterns
};

// [tool.uv]
struct UvTable {
    std::optional<UvWorkspace> workspace;
    std::optional<std::vector<std::string>> dev_dependencies;
    std::optional<toml::TomlValue> sources;         // must be a table; not consulted
    std::optional<toml::TomlValue> default_groups;  // any value; not consulted
};

// [tool.fastapi]
struct FastapiTable {
    std::optional<std::string> entrypoint;  // "module:attribute"
};

// [tool]
struct ToolTable {
    std::optional<UvTable> uv;
    std::optional<toml::TomlValue> poetry;  // must be a table
    std::optional<toml::TomlValue> pdm;     // any value; only a table is consulted
    std::optional<FastapiTable> fastapi;
    std::optional<toml::TomlValue> taskipy;  // any value; only a table is consulted (start commands)
    std::optional<toml::TomlValue> poe;      // any value; only a table is consulted (start commands)
};

// [build-system]
struct BuildSystem {
    std::optional<std::string> build_backend;
};

// The document root.
struct PyProject {
    std::optional<ProjectTable> project;
    std::optional<toml::TomlValue> dependency_groups;  // must be a table; content unchecked
    std::optional<ToolTable> tool;
    std::optional<BuildSystem> build_system;
    // Keys of the document root and of [tool], in document order.
    std::vector<std::string> top_level_keys;
    std::vector<std::string> tool_names;
};

// [tool.uv.workspace] is present (with or without members).
bool is_workspace_root(const PyProject& pyproject);
// [project] is present.
bool has_project_table(const PyProject& pyproject);
// [tool.poetry] has a string `name`: a Poetry project without [project].
bool is_poetry_project(const PyProject& pyproject);
// The file holds [tool.*] tables only, none of them of a tool that packages
// code (poetry, pdm, uv, hatch, setuptools, flit, maturin, scikit-build,
// pixi), and no [build-system]: configuration for linters, formatters, test
// runners and the like, not a project.
bool is_tool_configuration_only(const PyProject& pyproject);
// [project] is present and its dependencies are present and non-empty.
bool declares_project_dependencies(const PyProject& pyproject);

// Text to record, or the reader's message: a TOML syntax error, or a named key
// whose value has the wrong type ("`project.dependencies[1]` must be a string,
// found integer (line 3, column 20)"). Pure.
std::variant<PyProject, std::string> parse_pyproject(std::string_view text);

struct ApplicationPyProject {
    std::optional<PyProject> pyproject;    // absent when unreadable or invalid
    std::optional<Diagnostic> diagnostic;  // ZR801, ZR201 or ZR202
};

// Reads "<dir>/pyproject.toml" ("pyproject.toml" for the root "" or ".") of one
// application directory through the file set:
// - no text and a pending request for it: nothing (the caller will be asked);
// - no text otherwise: ZR801 quoting the file set's per-file size limit;
// - invalid text: ZR201 with the reader's message;
// - valid without [project], not a workspace root, not a Poetry project and
//   not tool configuration only: the record plus ZR202;
// - otherwise the record alone.
ApplicationPyProject read_application_pyproject(const fileset::FileSet& files, std::string_view dir);

}  // namespace zorvan::python
