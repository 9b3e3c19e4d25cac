// Application assembly: turns the Python projects and Node packages found per
// directory into the result's applications. A Python project and a Node
// package sharing a directory become one application; technologies get their
// roles; Node dependency sets and build scripts are built; ZR101 and ZR308
// are raised; what has no primary technology is dropped; every list is put
// in its fixed order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/node_analysis.hpp"
#include "ecosystems/python/manifest/python_project.hpp"
#include "model/records.hpp"

namespace zorvan::assembly {

std::vector<Application> assemble_applications(const std::vector<python::PythonProject>& python_projects,
                                               const std::vector<node::NodeProject>& node_projects);

// Appends the technology, or merges it into one of the same name and kind:
// a primary role wins, the existing confidence stays, evidence is joined,
// sorted and de-duplicated.
void add_technology(std::vector<Technology>& technologies, Technology technology);

// A Node evidence string ("config:vite.config.ts", "dependencies:react@^18",
// a plain path, ...) as an Evidence record. "source-files:{n} more files"
// becomes kind "source-files" with the package directory as path and the
// text after the prefix as detail.
Evidence convert_evidence_string(const std::string& text, const std::string& manifest_path);

// The build command split into words, or nothing when it is empty, holds
// shell syntax or only white space.
std::optional<std::vector<std::string>> build_script_argv(std::string_view command);

// Sorts evidence by path, kind, detail and drops entries equal in all three.
void sort_evidence(std::vector<Evidence>& evidence);

}  // namespace zorvan::assembly
