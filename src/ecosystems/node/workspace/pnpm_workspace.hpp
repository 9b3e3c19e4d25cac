// A line-oriented reader for pnpm-workspace.yaml. It understands the one
// construct that declares a workspace, a top-level "packages" list (block or
// flow form); other top-level keys (settings such as "catalog" or
// "onlyBuiltDependencies") are ignored. It is not a YAML parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::node {

struct PnpmWorkspace {
    std::vector<std::string> patterns;  // sorted byte-wise, unique
    std::vector<std::string> errors;    // in the order found
    // Whether a top-level "packages" key is present. A file without one holds
    // settings only and declares no workspace (it is not an error).
    bool declares_packages = false;
};

// Messages: "duplicate `packages` key at line {}", "line {}: {}" with
// "only a YAML list is supported after `packages:`", "expected a
// `- <workspace glob>` list item", "unterminated quoted scalar" or a
// message of parse_workspace_glob_scalar.
PnpmWorkspace parse_pnpm_workspace(std::string_view text);

struct GlobScalar {
    std::optional<std::string> glob;
    std::string error;
};

// One list item: plain, single-quoted ('' stands for ') or double-quoted
// (JSON string escapes). Messages: "workspace glob is empty",
// "invalid double-quoted workspace glob: {}", "unterminated single-quoted
// workspace glob", "unsupported YAML workspace glob construct".
GlobScalar parse_workspace_glob_scalar(std::string_view text);

}  // namespace zorvan::node
