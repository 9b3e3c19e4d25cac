// The workspace declared at the repository root: a uv workspace
// ([tool.uv.workspace] in the root pyproject.toml) with its member patterns
// checked against the file set, a Node workspace declared at the root, or
// both ("mixed").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/workspace/workspace.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"
#include "platform/glob/glob.hpp"

namespace zorvan::assembly {

struct WorkspaceDetection {
    std::vector<Diagnostic> diagnostics;  // ZR400, ZR401, ZR402; scan-level
    std::optional<Workspace> workspace;   // virtual_root is left to the driver
    std::vector<std::string> uv_exclude;  // the root uv workspace's exclude patterns, as written
};

WorkspaceDetection detect_workspace(const fileset::FileSet& files,
                                    const std::vector<node::NodeWorkspaceDeclaration>& node_workspaces, bool python,
                                    bool node);

// uv member and exclude patterns: the whole path must match, ASCII letters
// without regard to case, "*" and "?" never match "/", "\" counts as "/".
// A pattern that does not compile matches nothing.
bool uv_pattern_matches(std::string_view pattern, std::string_view path);

// A uv pattern compiled once, to be matched against many paths, with two
// cheap necessary conditions of a match: the path's length and the literal
// text it must start with.
struct UvPattern {
    std::optional<glob::Pattern> pattern;  // none when the text does not compile
    std::size_t min_length = 0;            // code points every match has at least
    std::string prefix;                    // literal start: ASCII lower case, "\" as "/"
};

UvPattern compile_uv_pattern(std::string_view pattern);
bool uv_pattern_matches(const UvPattern& pattern, std::string_view path);

// The pattern without its leading "./" prefixes.
std::string_view strip_dot_slash(std::string_view pattern);

}  // namespace zorvan::assembly
