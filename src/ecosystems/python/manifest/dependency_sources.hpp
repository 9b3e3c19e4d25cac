// Declared dependencies of one Python application, from every source it has:
// pyproject.toml tables, requirements files, inline script metadata and
// Pipfile; plus the check whether FastAPI lies on the evident install path.
//
// Groups produced: "project", "optional:{extra}", "group:{name}", "dev",
// "poetry:main", "poetry:dev", "poetry:group:{name}", "pdm:group:{name}", and
// "group:{path}" for development requirements files. Every dependency's
// source is the declaring file, without a span. Nothing here raises; the
// only diagnostics are ZR300, ZR301 and ZR307.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/manifest/discovery.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/requirements_files.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::python {

// Include expansion of [dependency-groups] reads each group once per
// top-level group, which can grow quadratically with chained includes; the
// elements read through includes, over all top-level groups, beyond the
// elements the table holds are capped at this many.
inline constexpr std::size_t kMaxDependencyGroupIncludeReads = 65536;

// In this order: [project] dependencies; [project.optional-dependencies] by
// extra; [dependency-groups] by top-level group, following include-group;
// [tool.uv] dev-dependencies; [tool.poetry] dependencies, dev-dependencies
// and group.*.dependencies (keys only, "python" skipped); [tool.pdm]
// dependencies and dev-dependencies. Names of tables walked by key are
// visited in ascending byte order.
std::vector<DeclaredDep> read_pyproject_dependencies(const PyProject& pyproject, std::string_view pyproject_path);

struct InlineScriptMetadata {
    std::vector<DeclaredDep> dependencies;       // group "project"
    std::optional<std::string> requires_python;  // when a string
};

// The "# /// script" ... "# ///" block of a script (an unterminated block is
// still used). Every block line must be a comment; a non-comment or empty
// line, or content that is not TOML, gives an empty result.
InlineScriptMetadata read_inline_script(std::string_view text, std::string_view script_path);

// The keys of [packages] ("project") then [dev-packages] ("dev"), each in
// ascending byte order; values are not read. Empty when not TOML.
std::vector<DeclaredDep> read_pipfile_dependencies(std::string_view text, std::string_view pipfile_path);

struct CollectedDependencies {
    std::vector<DeclaredDep> declared;                  // sorted by name, then source path (stable)
    std::optional<std::string> inline_requires_python;  // first found among the inline scripts
    std::optional<Diagnostic> zr300;
    // Requirements files exported from the project's lock (is_lock_export),
    // not read as declarations.
    std::vector<std::string> lock_exports;
};

// All sources of one application, in the order pyproject.toml (when a record
// is given), requirements files, inline scripts, Pipfile, keeping at most
// kMaxDeclaredDependencies in that order; then sorted. When the record
// declares dependencies, requirements files exported from a lock are not
// read (`lock_exports`). ZR300 when the record declares project dependencies
// and a requirements file named exactly "requirements.txt" is not such an
// export. The requirements files are charged to
// `budget` when one is given (one budget for a whole analysis).
CollectedDependencies collect_python_dependencies(const fileset::FileSet& files, std::string_view dir,
                                                  const ManifestDiscovery& discovery,
                                                  const std::optional<PyProject>& pyproject,
                                                  RequirementsBudget* budget = nullptr);

struct FastapiInstallCheck {
    bool installable = true;
    std::vector<Diagnostic> diagnostics;  // ZR301 per group, then ZR307
};

// Whether the package manager installs `group` when it installs the
// application: "project" always; "dev" and "group:dev" under uv, which
// installs its dev group by default; "poetry:main" under poetry, whose
// `poetry install` and the poetry-core build backend install
// [tool.poetry.dependencies].
bool is_on_install_path(std::string_view group, const std::optional<std::string>& package_manager);

// `groups`: the groups of the "fastapi"/"fastapi-slim" declarations in
// dependency order. When none is on the install path, every group gets a
// ZR301 and one ZR307 follows.
FastapiInstallCheck check_fastapi_install_path(const std::vector<std::string>& groups,
                                               const std::optional<std::string>& package_manager,
                                               std::string_view app_dir);

}  // namespace zorvan::python
