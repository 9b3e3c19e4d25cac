// package.json reading: one typed record per manifest. The reader is
// tolerant: a malformed field is reported as a problem and treated as absent
// while the other fields are still read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/node_problem.hpp"

namespace zorvan::node {

using StringMap = std::map<std::string, std::string, std::less<>>;

struct PackageManifest {
    std::optional<std::string> name;              // "name"
    std::optional<std::string> package_manager;   // "packageManager", raw text
    std::optional<std::string> requires_node;     // "engines"."node"
    StringMap dependencies;                       // "dependencies"
    StringMap dev_dependencies;                   // "devDependencies"
    StringMap optional_dependencies;              // "optionalDependencies"
    StringMap scripts;                            // "scripts"
    bool workspaces_declared = false;             // the key "workspaces" is present
    std::vector<std::string> workspace_patterns;  // accepted patterns, sorted, unique
    // Whether some dependency name has an ASCII capital; when none has,
    // names are found by lookup instead of by a case-insensitive sweep.
    bool capitalised_dependency_names = true;
    // A sketch of the dependency names without capitals (a bit chosen by a
    // hash of each): a name whose bit is clear is declared in no section.
    // All bits are set when the names are not sketched.
    std::array<std::uint64_t, 4> dependency_name_bits{~0ULL, ~0ULL, ~0ULL, ~0ULL};
    bool operator==(const PackageManifest&) const = default;
};

// Reads one package.json. path is the manifest's repository-relative path,
// used for the problems appended to problems:
//   "invalid JSON: {}"                      (the JSON reader's message; empty manifest)
//   "package.json root must be an object"   (empty manifest)
//   "`{}` must be a string"                 name, packageManager of another type
//   "`{}` must be an object"                a map field that is not an object (null included)
//   "`{}.{}` must be a string"              a map member that is not a string (left out)
//   and the problems of the "workspaces" member (read_workspaces_field).
PackageManifest read_package_manifest(std::string_view path, std::string_view text, std::vector<NodeProblem>& problems);

// One dependency entry of a manifest; key and value point into it.
struct DependencyEntry {
    std::string_view section;  // "dependencies", "devDependencies" or "optionalDependencies"
    const std::string* key;    // as written in the manifest
    const std::string* value;
    // The evidence text: section ":" key "@" value.
    std::string evidence() const;
};

// The first entry whose key equals name ignoring ASCII case, searched in
// dependencies, devDependencies, then optionalDependencies; sections, when
// not empty, is the space-separated list of the sections searched.
std::optional<DependencyEntry> find_dependency(const PackageManifest& manifest, std::string_view name,
                                               std::string_view sections = {});

// find_dependency's evidence text over every section.
std::optional<std::string> lookup_dependency(const PackageManifest& manifest, std::string_view name);

}  // namespace zorvan::node
