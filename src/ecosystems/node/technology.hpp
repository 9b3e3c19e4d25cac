// Technology detection for one Node package: languages, frameworks, UI
// libraries, build tools and integrations, from declared dependencies, the
// presence of a few well-known files and the extensions of the package's own
// files. No file content is read.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/package_manifest.hpp"
#include "fileset/fileset.hpp"

namespace zorvan::node {

struct TechnologyCandidate {
    std::string name;                 // the catalogue's name, "typescript" or "javascript"
    std::string kind;                 // the catalogue's kind, or "language"
    std::set<std::string> evidence;   // ascending byte order
    std::string role = "supporting";  // "primary" or "supporting", as the catalogue decides
    bool operator==(const TechnologyCandidate&) const = default;
};

// A package between the workspace root and a member package (the root
// included) whose declarations the member may use.
struct EnclosingManifest {
    std::string manifest_path;
    const PackageManifest* manifest = nullptr;
};

struct TechnologyDetection {
    std::vector<TechnologyCandidate> candidates;  // ascending by name
    bool vite_standalone = false;                 // vite declared and index.html in the package directory
    bool inertia_declared = false;                // one of the Inertia packages declared
    bool operator==(const TechnologyDetection&) const = default;
};

// dir is the package directory ("" for the root); owned_files are the
// repository paths whose nearest enclosing package directory is dir.
// Evidence strings: section ":" name "@" version (lookup_dependency),
// "dependency:typescript", "config:" + path, "marker:" + path,
// "qualification:standalone", plain paths of tsconfig.json, jsconfig.json
// and source files; for a technology declared only for development, the
// signs that make it primary: "config:" + path, "marker:" + a route
// directory, "script:" + a script name; for a technology declared by an
// enclosing workspace package, "workspace:" + its manifest path +
// " declares " + section ":" name "@" version. Each language lists at most
// kListedSourceFiles source files, the first in path order, and then
// source_files_evidence for the number it leaves out.
// enclosing lists the workspace packages enclosing a member package, nearest
// first; empty for a package that is no workspace member.
inline constexpr std::size_t kListedSourceFiles = 5;

// "source-files:" followed by "1 more file" or "{n} more files".
std::string source_files_evidence(std::size_t more);

TechnologyDetection detect_technologies(const fileset::FileSet& files, std::string_view dir,
                                        const PackageManifest& manifest,
                                        const std::vector<std::string_view>& owned_files,
                                        const std::vector<EnclosingManifest>& enclosing = {});

}  // namespace zorvan::node
