// Which candidate directories may become applications at all. Test data and
// project templates never do (unless the caller names the directory or scans
// it), and neither does a directory that its enclosing workspace excludes on
// purpose without a lock file of its own. A candidate that does not become an
// application reports only the diagnostics about unreadable manifests and
// the workspace; test data reports nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/workspace/workspace.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::assembly {

// Bound on the matching work of excluded_candidates, counted as pattern
// length times path length per attempted match. When it runs out the rest
// of the candidates count as not excluded and the file set is marked
// incomplete.
inline constexpr std::size_t kExclusionMatchBudget = std::size_t{1} << 26;

// Whether candidate directory dir ("." for the file set's root) holds test
// data or a project template: is_test_data_dir applied to its path below
// the scan root (scan_origin, "." for the file set's root); a directory
// outside the scan root is taken whole. The scan root itself and
// application_dir (the effective application directory, "." or "" for the
// root) are never test data.
bool is_test_data_candidate(std::string_view dir, std::string_view scan_origin,
                            const std::optional<std::string>& application_dir);

// The candidate directories ("." for the root; ascending, unique) that an
// enclosing workspace excludes and that hold no lock file of their own. A
// Node workspace declared in a proper ancestor excludes a directory that one
// of its "!" patterns matches (the path taken relative to the declaring
// directory); a uv workspace at the root excludes a directory that one of
// its exclude patterns (uv_exclude, as written) matches. Lock files:
// package-lock.json, npm-shrinkwrap.json, pnpm-lock.yaml, yarn.lock,
// bun.lock, bun.lockb, uv.lock, poetry.lock, Pipfile.lock, pdm.lock.
std::vector<std::string> excluded_candidates(const fileset::FileSet& files, const std::vector<std::string>& candidates,
                                             const std::vector<node::NodeWorkspaceDeclaration>& node_workspaces,
                                             const std::vector<std::string>& uv_exclude);

// Whether a candidate that does not become an application still reports the
// diagnostic: ZR201, ZR203, the workspace codes ZR400 to ZR402, and the
// read problems of the scan itself (ZR800 to ZR802), which make it partial.
bool reported_without_application(const Diagnostic& diagnostic);

}  // namespace zorvan::assembly
