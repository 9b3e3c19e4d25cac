// Python application analysis: finds the candidate directories of Python
// projects and analyses each one — manifests and dependencies, package
// manager, frameworks, requires-python and pins, and for FastAPI the
// application object a runner would serve.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/python_project.hpp"
#include "ecosystems/python/manifest/requirements_files.hpp"
#include "ecosystems/python/norm/pins.hpp"
#include "fileset/fileset.hpp"

namespace zorvan::python {

// One PythonProject per candidate directory, ascending by directory.
// application_dir is the driver's effective application directory ("" for
// the root), scan_origin the driver's; entrypoint is the caller's option,
// routed to the one directory that receives it.
// When no candidate directory receives the entrypoint (the scan root is no
// Python application) it goes to the one FastAPI application; with none or
// several, a ZR114 joins diagnostics.
std::vector<PythonProject> analyze_python(const fileset::FileSet& files,
                                          const std::optional<std::string>& application_dir,
                                          std::string_view scan_origin, const std::optional<std::string>& entrypoint,
                                          std::vector<Diagnostic>* diagnostics = nullptr);

// Reading that one directory's analysis can repeat for many others (shared
// requirements includes, pin files in common ancestors) is charged to one
// budget per analysis.
struct PythonAnalysisBudget {
    RequirementsBudget requirements;
    pins::PinBudget pins;
};

// dir is "" for the root. analyze_python passes one budget to every
// directory it analyses, the directory's pyproject.toml when it already
// read it (read_application_pyproject; otherwise it is read here), and
// every candidate directory (entrypoint discovery leaves the modules of
// applications nested in dir to them).
PythonProject analyze_python_directory(const fileset::FileSet& files, std::string_view dir,
                                       const std::optional<std::string>& entrypoint,
                                       PythonAnalysisBudget* budget = nullptr,
                                       std::optional<ApplicationPyProject> pyproject = std::nullopt,
                                       std::span<const std::string> application_dirs = {});

}  // namespace zorvan::python
