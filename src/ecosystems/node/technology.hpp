// Technology detection for one Node package: languages, frameworks, UI
// libraries, build tools and integrations, from declared dependencies, the
// presence of a few well-known files and the extensions of the package's own
// files. No file content is read.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/package_manifest.hpp"
#include "fileset/fileset.hpp"

namespace zorvan::node {

struct TechnologyCandidate {
    std::string name;
    std::string kind;                // "framework", "ui", "language", "build-tool", "integration"
    std::set<std::string> evidence;  // ascending byte order
    bool operator==(const TechnologyCandidate&) const = default;
};

struct TechnologyDetection {
    std::vector<TechnologyCandidate> candidates;  // ascending by name
    bool vite_standalone = false;   // vite declared and index.html in the package directory
    bool inertia_declared = false;  // one of the Inertia packages declared
    bool operator==(const TechnologyDetection&) const = default;
};

// dir is the package directory ("" for the root); owned_files are the
// repository paths whose nearest enclosing package directory is dir.
// Evidence strings: section ":" name "@" version (lookup_dependency),
// "dependency:typescript", "config:" + path, "marker:" + path,
// "qualification:standalone", and plain paths of tsconfig.json,
// jsconfig.json and source files.
TechnologyDetection detect_technologies(const FileSet& files, std::string_view dir, const PackageManifest& manifest,
                                        const std::vector<std::string_view>& owned_files);

}  // namespace zorvan::node
