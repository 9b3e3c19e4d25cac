// Node workspaces: the "workspaces" member of package.json, pattern
// normalisation and brace expansion, member resolution against the package
// directories, and the two entry points of the upload-root resolution, which
// runs before any file set exists. pnpm-workspace.yaml is read by
// pnpm_workspace.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/node_problem.hpp"
#include "ecosystems/node/package_manager.hpp"
#include "platform/glob/glob.hpp"
#include "platform/json/json.hpp"

namespace zorvan::node {

// One directory that declares a workspace (package.json "workspaces" or
// pnpm-workspace.yaml).
struct NodeWorkspaceDeclaration {
    std::string dir;                              // "." for the repository root
    std::vector<std::string> members;             // matched package directories, sorted, unique
    std::vector<std::string> unmatched_patterns;  // including patterns that matched nothing, as written
    PackageManagerFinding package_manager;        // detection run for dir
    // The patterns that exclude ("!" patterns), as written without the "!",
    // sorted, unique.
    std::vector<std::string> excluding_patterns;
    bool operator==(const NodeWorkspaceDeclaration&) const = default;
};

// Workspace globs match whole directory paths: ASCII case-insensitive, "*"
// and "?" never match "/", a leading "." needs no literal match.
inline constexpr glob::MatchOptions kWorkspaceMatchOptions{
    .case_sensitive = false, .require_literal_separator = true, .require_literal_leading_dot = false};

// A pattern whose braces expand to more than this many patterns (or to more
// than kMaxBraceExpansionBytes of text) is rejected as invalid.
inline constexpr std::size_t kMaxBraceExpansions = 256;
inline constexpr std::size_t kMaxBraceExpansionBytes = 256 * 1024;

// Bound on the matching work of one resolve_workspace_members call, charged
// by wildcard globs only, as pattern length times path length per attempted
// match. Globs that name one path are lookups and never charged. Wildcard
// globs left when it runs out are reported and skipped (the members are then
// marked cut); real workspaces stay far below it.
inline constexpr std::size_t kWorkspaceMatchBudget = std::size_t{1} << 26;

struct WorkspacesField {
    bool declared = false;
    std::vector<std::string> patterns;  // as found, trimmed, non-empty
};

// The "workspaces" member of a manifest (nullptr when absent): an array of
// strings, or an object with a "packages" array. Problems (path =
// manifest_path):
//   "`workspaces` pattern at index {} is empty"
//   "`workspaces` pattern at index {} must be a string"
//   "`workspaces.packages` must be an array"
//   "`workspaces` object must contain a `packages` array"
//   "`workspaces` must be an array or an object with `packages`"
WorkspacesField read_workspaces_field(const json::JsonValue* value, std::string_view manifest_path,
                                      std::vector<NodeProblem>& problems);

struct NormalizedPattern {
    std::optional<std::string> pattern;
    std::string error;  // "empty pattern" or "pattern escapes the workspace root"
};

// Trims, turns "\" into "/", drops leading "./" (repeatedly), leading and
// trailing "/", and a trailing "/package.json"; rejects an empty result and
// any ".." component.
NormalizedPattern normalize_workspace_pattern(std::string_view pattern);

// Expands the first "{...}" group holding a ",", alternative by alternative,
// and each result again; a pattern without such a group is its own single
// expansion. Nothing when the expansion would pass kMaxBraceExpansions
// patterns or kMaxBraceExpansionBytes bytes.
std::optional<std::vector<std::string>> expand_braces(std::string_view pattern);

struct MemberResolution {
    std::vector<std::string> members;             // sorted, unique
    std::vector<std::string> unmatched_patterns;  // sorted, unique, as written
    std::vector<std::string> errors;              // "invalid workspace glob `{}`: {}", in pattern order
    bool cut = false;                             // the work budget left globs unresolved: members may be missing
};

// Resolves patterns (a leading "!" excludes) against the package
// directories (repository-relative, "." for the root). Members are the
// directories some including pattern matches and no excluding pattern does,
// whatever the order of the patterns.
MemberResolution resolve_workspace_members(const std::vector<std::string>& patterns,
                                           const std::vector<std::string>& package_dirs);

// The workspace a directory declares, from the texts of its package.json and
// pnpm-workspace.yaml (nothing for a file that could not be read): the
// declared patterns, sorted and unique, or nothing when neither file declares
// a workspace. A package.json counts when it is valid UTF-8 JSON with a
// "workspaces" member of any type; its patterns are the string elements of
// that array or of its "packages" array. A readable, valid UTF-8
// pnpm-workspace.yaml counts when it has a "packages" key (a settings-only
// file declares nothing).
std::optional<std::vector<std::string>> probe_workspace_declaration(const std::optional<std::string>& package_json,
                                                                    const std::optional<std::string>& pnpm_workspace);

// Whether the normalised, brace-expanded pattern matches path (a
// "/"-separated path relative to the workspace root). A leading "!" is not
// interpreted here.
bool workspace_pattern_matches(std::string_view pattern, std::string_view path);

}  // namespace zorvan::node
