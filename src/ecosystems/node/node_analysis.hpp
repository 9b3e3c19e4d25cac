// The Node analysis of a repository: every directory holding a package.json
// is a package. Each gets its manifest, its own files (those whose nearest
// enclosing package directory it is), its technologies, its package manager
// and its Node version pins; directories declaring a workspace (package.json
// "workspaces" or pnpm-workspace.yaml) get their resolved members.
//
// Entry point for the scan driver: analyze_node(files). Its problems are
// (path, message) pairs that the driver reports as ZR203 with the pair's
// path; the driver runs it once per call when the "node" ecosystem is on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ecosystems/node/node_problem.hpp"
#include "ecosystems/node/package_manager.hpp"
#include "ecosystems/node/package_manifest.hpp"
#include "ecosystems/node/technology.hpp"
#include "ecosystems/node/workspace/workspace.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::node {

struct NodeProject {
    std::string dir;            // "." for the repository root
    std::string manifest_path;  // its package.json
    std::optional<std::string> name;
    std::optional<std::string> requires_node;
    std::vector<VersionPin> version_pins;
    PackageManagerFinding package_manager;
    StringMap dependencies;
    StringMap dev_dependencies;
    StringMap optional_dependencies;
    StringMap scripts;
    std::vector<TechnologyCandidate> candidates;  // ascending by name
    bool vite_standalone = false;
    bool inertia_declared = false;
    bool operator==(const NodeProject&) const = default;
};

struct NodeAnalysis {
    std::vector<NodeProject> projects;                 // ascending by dir
    std::vector<NodeWorkspaceDeclaration> workspaces;  // ascending by dir
    std::vector<NodeProblem> problems;                 // by (path, message), unique
};

inline constexpr std::string_view kManifestUnavailable =
    "package.json is unavailable, too large, non-UTF-8, or unreadable";
inline constexpr std::string_view kPnpmWorkspaceUnavailable =
    "pnpm-workspace.yaml is unavailable, too large, non-UTF-8, or unreadable";

// Each package.json and pnpm-workspace.yaml is read once. A manifest
// without text gives an empty manifest and, unless a file request is
// pending for it (inventory mode), the problem kManifestUnavailable; the
// directory is still a package. Problems of the manifests (read_package_manifest),
// of pnpm-workspace.yaml files (parse_pnpm_workspace) and of member
// resolution (resolve_workspace_members, reported against the first
// declaring file of the directory in byte order) are collected too.
NodeAnalysis analyze_node(const fileset::FileSet& files);

}  // namespace zorvan::node
