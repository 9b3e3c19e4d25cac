// What the Python analysis reports for one candidate directory, handed to
// application assembly.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace zorvan::python {

// What is known about FastAPI's application object.
struct FrameworkFinding {
    std::string name;
    std::string confidence;  // "high", "medium" or "low"
    std::vector<Evidence> evidence;
    std::vector<Diagnostic> diagnostics;
    std::optional<Entrypoint> entrypoint;
};

struct PythonProject {
    std::string dir;                           // "." for the root
    std::vector<std::string> framework_names;  // the catalogue's Python frameworks; sorted, unique
    // The evidence of each framework of framework_names: its own declarations
    // and markers only, sorted by path, then kind.
    std::map<std::string, std::vector<Evidence>, std::less<>> framework_evidence;
    std::vector<FrameworkFinding> framework_findings;
    // The start target of another framework (Flask, Django, ...), looked for
    // when the FastAPI search found no app object.
    std::optional<Entrypoint> entrypoint;
    std::vector<EnvVar> env_vars;  // always empty
    std::vector<VersionPin> version_pins;
    std::optional<std::string> requires_python;
    std::vector<Evidence> evidence;       // sorted by path, then kind
    std::vector<Diagnostic> diagnostics;  // ordered
    std::optional<std::string> name;
    DependencySet dependency_set;
    bool is_application = true;
};

}  // namespace zorvan::python
