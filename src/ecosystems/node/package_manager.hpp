// Package-manager detection for a Node package directory: the
// "packageManager" field of the nearest manifest that names a known manager,
// else the lock and workspace files of the nearest directory holding any.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/package_manifest.hpp"
#include "fileset/fileset.hpp"

namespace zorvan::node {

struct PackageManagerFinding {
    // "npm", "pnpm", "yarn" or "bun"; absent when nothing decides or the
    // indicator files of the deciding directory disagree.
    std::optional<std::string> package_manager;
    // The version given in "packageManager", when that field decided.
    std::optional<std::string> package_manager_version;
    // The managers seen at the deciding place, ascending: one when decided,
    // several when ambiguous, none when nothing was found.
    std::vector<std::string> candidates;
    bool operator==(const PackageManagerFinding&) const = default;
};

// Manifests by package directory ("" for the root).
using ManifestsByDir = std::map<std::string, PackageManifest, std::less<>>;

// dir is repository-internal ("" for the root). The directories consulted
// are dir and each ancestor, nearest first, ending with the root. First pass:
// the "packageManager" field ("name@version", name compared in lower case,
// a Corepack integrity suffix "+sha…" dropped from the version,
// unknown names skipped). Second pass, only when the first found nothing:
// at the first directory holding any of package-lock.json,
// npm-shrinkwrap.json (npm), pnpm-lock.yaml, pnpm-workspace.yaml (pnpm),
// yarn.lock (yarn), bun.lock, bun.lockb (bun), the distinct managers there.
PackageManagerFinding detect_package_manager(const fileset::FileSet& files, std::string_view dir,
                                             const ManifestsByDir& manifests);

// Whether dir ("" for the root) holds one of the lock files above
// (pnpm-workspace.yaml names a manager but locks nothing).
bool has_node_lock_file(const fileset::FileSet& files, std::string_view dir);

}  // namespace zorvan::node
