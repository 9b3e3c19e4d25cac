/*
 * Determines the repository's workspace. detect_uv reads the root pyproject.toml and, when it has
 * a uv workspace table, matches its member patterns against every directory that holds files.
 * Matches containing a pyproject.toml become members, with "." always included. It reports ZR400
 * for a match without one, ZR402 for a pattern matching nothing and ZR401 for a member declaring
 * its own uv workspace. detect_workspace then considers a Node workspace declared at the root.
 * Without one the uv result stands. With one, both member lists are merged, sorted and
 * deduplicated, and the kind is "mixed" when uv was also found.
 */
#include "ecosystems/python/manifest/workspace_detection.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "platform/glob/glob.hpp"

namespace zorvan {
namespace {

// Used by uv_pattern_matches for both member and exclude patterns, so both follow the same
// case-insensitive rules.
constexpr glob::MatchOptions kUvOptions{.case_sensitive = false,
                                        .require_literal_separator = true,
                                        .require_literal_leading_dot = false,
                                        .backslash_is_separator = true};

// Empty both when the file cannot be read and when parsing yields anything other than a PyProject
// record.
std::optional<PyProject> read_pyproject_at(const FileSet& files, const std::string& path) {
    const std::optional<std::string> text = files.read_text(path);
    if (!text) return std::nullopt;
    auto parsed = parse_pyproject(*text);
    if (auto* record = std::get_if<PyProject>(&parsed)) return std::move(*record);
    return std::nullopt;
}

// The pointer refers into `record` and is valid only while that record lives.
const UvWorkspace* uv_workspace_of(const PyProject& record) {
    if (!record.tool || !record.tool->uv || !record.tool->uv->workspace) return nullptr;
    return &*record.tool->uv->workspace;
}

// True when any segment starts with "."; "pkgs/.venv" is true, "a.b/c" is false.
bool has_hidden_component(std::string_view dir) {
    std::size_t start = 0;
    while (true) {
        if (start < dir.size() && dir[start] == '.') return true;
        const auto slash = dir.find('/', start);
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

// Every proper ancestor directory of some entry, ascending, without the root.
std::vector<std::string> ancestor_directories(const FileSet& files) {
    std::set<std::string, std::less<>> dirs;
    std::string_view previous;
    for (const auto& [path, size] : files.entries) {
        std::string_view dir = path;
        const auto last = dir.rfind('/');
        if (last == std::string_view::npos) continue;
        dir = dir.substr(0, last);
        // Siblings share their directory; skip the repeated work.
        if (dir == previous) continue;
        previous = dir;
        for (std::size_t pos = 0;;) {
            const auto slash = dir.find('/', pos);
            const std::string_view prefix = dir.substr(0, slash);
            if (!dirs.count(prefix)) dirs.emplace(prefix);
            if (slash == std::string_view::npos) break;
            pos = slash + 1;
        }
    }
    return {dirs.begin(), dirs.end()};
}

std::optional<Workspace> detect_uv(const FileSet& files, std::vector<Diagnostic>& diagnostics) {
    const std::optional<PyProject> root = read_pyproject_at(files, "pyproject.toml");
    if (!root) return std::nullopt;
    const UvWorkspace* uv = uv_workspace_of(*root);
    if (!uv) return std::nullopt;
    std::vector<std::string> members{"."};
    const std::vector<std::string> patterns = uv->members.value_or(std::vector<std::string>{});
    const std::vector<std::string> excludes = uv->exclude.value_or(std::vector<std::string>{});
    // Without member patterns the workspace is the root alone.
    if (!patterns.empty()) {
        const std::vector<std::string> dirs = ancestor_directories(files);
        const std::vector<std::string> with_pyproject = files.dirs_containing("pyproject.toml");
        const std::set<std::string_view> holds_pyproject(with_pyproject.begin(), with_pyproject.end());
        for (const std::string& written : patterns) {
            // The pattern as written is kept for ZR402. Only the stripped form is matched.
            const std::string_view pattern = strip_dot_slash(written);
            bool matched = false;
            for (const std::string& dir : dirs) {
                // Hidden directories never become members, even when a pattern matches them.
                if (has_hidden_component(dir) || !uv_pattern_matches(pattern, dir)) continue;
                const bool excluded = std::any_of(excludes.begin(), excludes.end(), [&](const std::string& e) {
                    return uv_pattern_matches(strip_dot_slash(e), dir);
                });
                if (excluded) continue;
                // Set only for directories that survive the exclusions. A pattern whose every
                // match is excluded still gets ZR402.
                matched = true;
                if (holds_pyproject.count(dir)) {
                    // A directory matched by several patterns is added once.
                    if (std::find(members.begin(), members.end(), dir) == members.end()) members.push_back(dir);
                } else {
                    diagnostics.push_back(diag::zr400(dir));
                }
            }
            if (!matched) diagnostics.push_back(diag::zr402(written));
        }
    }
    // The root is skipped, since its own pyproject is what declared this workspace.
    for (const std::string& member : members) {
        if (member == ".") continue;
        const std::optional<PyProject> record = read_pyproject_at(files, member + "/pyproject.toml");
        if (record && uv_workspace_of(*record)) diagnostics.push_back(diag::zr401(member));
    }
    std::sort(members.begin(), members.end());
    return Workspace{"uv", ".", false, std::move(members)};
}

}  // namespace

std::string_view strip_dot_slash(std::string_view pattern) {
    while (pattern.size() >= 2 && pattern[0] == '.' && pattern[1] == '/') pattern.remove_prefix(2);
    return pattern;
}

bool uv_pattern_matches(std::string_view pattern, std::string_view path) {
    // Compiled anew on each call. A pattern that fails to compile matches nothing.
    const glob::CompileResult compiled = glob::compile(pattern);
    return compiled.pattern && glob::matches(*compiled.pattern, path, kUvOptions);
}

WorkspaceDetection detect_workspace(const FileSet& files,
                                    const std::vector<node::NodeWorkspaceDeclaration>& node_workspaces,
                                    bool python, bool node) {
    WorkspaceDetection out;
    std::optional<Workspace> uv;
    if (python) uv = detect_uv(files, out.diagnostics);
    // Only a declaration whose directory is the root counts. Nested ones are ignored here.
    const node::NodeWorkspaceDeclaration* declaration = nullptr;
    if (node) {
        for (const auto& d : node_workspaces) {
            if (d.dir == ".") {
                declaration = &d;
                break;
            }
        }
    }
    if (!declaration) {
        out.workspace = std::move(uv);
        return out;
    }
    // Unmatched Node patterns are reported only when a root declaration exists.
    for (const std::string& pattern : declaration->unmatched_patterns) out.diagnostics.push_back(diag::zr402(pattern));
    Workspace ws;
    if (uv) {
        ws.kind = "mixed";
        ws.members = std::move(uv->members);
    } else {
        // The kind is "node" when no package manager is known.
        ws.kind = declaration->package_manager.package_manager.value_or("node");
        ws.members.push_back(".");
    }
    ws.members.insert(ws.members.end(), declaration->members.begin(), declaration->members.end());
    std::sort(ws.members.begin(), ws.members.end());
    // Needed because both sides may list the same directory. uv [".", "py"] with Node [".", "web"]
    // gives [".", "py", "web"].
    ws.members.erase(std::unique(ws.members.begin(), ws.members.end()), ws.members.end());
    out.workspace = std::move(ws);
    return out;
}

}  // namespace zorvan
